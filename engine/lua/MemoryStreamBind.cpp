/*
 * Registers the in-memory byte stream class in a Lua state, so that scripts can create one empty
 * or from bytes, move its position and change its length.
 */
#include "engine/core/MemoryStream.h"
#include "engine/lua/Binder.h"
#include "engine/lua/Values.h"

namespace lua::bind {

void OpenMemoryStream(lua_State* L) {
    using engine::MemoryStream;
    lua::Class<MemoryStream>(L, "MemoryStream")
        .ctor<>()
        .ctor<Bytes>()
        .var("Position", &MemoryStream::Position,
             [](MemoryStream& s, int64_t p) {
                 // Tested while still signed: as a size_t, -1 would become a huge position.
                 if (p < 0) throw std::out_of_range("negative position");
                 s.SetPosition(static_cast<size_t>(p));
             })
        .var("Length", &MemoryStream::Length)
        .method("ToArray", &MemoryStream::ToArray)
        .method("SetLength", [](MemoryStream& s, int64_t n) {
            if (n < 0) throw std::out_of_range("negative length");
            s.SetLength(static_cast<size_t>(n));
        });
}

}  // namespace lua::bind
