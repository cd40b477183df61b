/*
 * Builds and reads the userdata for 64-bit integers and byte arrays, and holds two helpers for
 * bound objects. The push functions stamp a magic word and attach a metatable fetched from the
 * registry by a key's address; readers test the word and not the metatable. The metatables are
 * looked up here, not made, so they must be registered before the first push.
 */
#include "engine/lua/LuaBoxes.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace lua {

namespace detail {
const char kInt64Meta = 0;
const char kBytesMeta = 0;
const char kCacheKey = 0;
}  // namespace detail

// --- int64 --------------------------------------------------------------------------------

void PushInt64(lua_State* L, int64_t v) {
    auto* b = static_cast<detail::Int64Box*>(lua_newuserdata(L, sizeof(detail::Int64Box)));
    b->magic = detail::kInt64Magic;
    b->value = v;
    lua_pushlightuserdata(L, const_cast<char*>(&detail::kInt64Meta));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
}

// The limit is exclusive: with 2^53, 3.0 passes while 3.5, NaN and 2^53 itself fail, since from
// there on a double cannot tell neighbouring integers apart.
static bool IntegralNumber(double d, double limit) {
    return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < limit;
}

bool IsInt64(lua_State* L, int idx, bool relaxed) {
    if (detail::AsBox<detail::Int64Box>(L, idx, detail::kInt64Magic)) return true;
    return relaxed && lua_type(L, idx) == LUA_TNUMBER &&
           IntegralNumber(lua_tonumber(L, idx), 9007199254740992.0);
}

int64_t ToInt64(lua_State* L, int idx) {
    if (auto* b = detail::AsBox<detail::Int64Box>(L, idx, detail::kInt64Magic)) return b->value;
    // Unboxed values go through lua_tonumber: "12" gives 12, 3.9 is cut to 3, and a value that is
    // no number gives 0.
    return static_cast<int64_t>(lua_tonumber(L, idx));
}

// --- byte arrays ----------------------------------------------------------------------------

void PushBytes(lua_State* L, Bytes bytes) {
    auto* b = static_cast<detail::BytesBox*>(lua_newuserdata(L, sizeof(detail::BytesBox)));
    new (b) detail::BytesBox{detail::kBytesMagic, std::move(bytes)};
    lua_pushlightuserdata(L, const_cast<char*>(&detail::kBytesMeta));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
}

void PushBytes(lua_State* L, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    PushBytes(L, Bytes(p, p + size));
}

const uint8_t* ToBytes(lua_State* L, int idx, size_t* size) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        return reinterpret_cast<const uint8_t*>(lua_tolstring(L, idx, size));
    }
    if (auto* b = detail::AsBox<detail::BytesBox>(L, idx, detail::kBytesMagic)) {
        *size = b->bytes.size();
        static const uint8_t kEmpty = 0;
        // An empty vector may return a null pointer, which callers would read as "not bytes"; the
        // static byte gives a non-null address.
        return b->bytes.empty() ? &kEmpty : b->bytes.data();
    }
    *size = 0;
    return nullptr;
}

namespace detail {
void RaiseUnbound(lua_State* L, const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    lua_pushfstring(L, "class %s is not bound in this state",
                    status == 0 && name ? name : type.name());
    // lua_pushfstring has copied the name, and it is freed now because lua_error does not come
    // back.
    std::free(name);
    lua_error(L);
    std::abort();  // lua_error does not return
}

void PushWeakValuesTable(lua_State* L, const void* key) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    // The metatable: weak values let the collector drop an entry once nothing else holds its
    // object.
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    // A copy goes into the registry; the original stays on top for the caller.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
}  // namespace detail

}  // namespace lua
