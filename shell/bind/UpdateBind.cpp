/*
 * Exposes the content-update helpers to the scripts as static functions of two Lua classes, each
 * call going through a small lambda that fixes the argument types a script must pass.
 */
#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/net/NetMessage.h"
#include "shell/update/CompressionHelper.h"

namespace bind {

void BindUpdate(lua_State* L) {
    // UnZipFile's lambda returns nothing, so a script gets no result from it; the other three pass
    // the helper's result back.
    lua::Class<CompressionHelper>(L, "CompressionHelper")
        .ctor<>()
        .staticMethod("UncompressString",
                      [](const std::string& s) { return CompressionHelper::UncompressString(s); })
        .staticMethod("Compress",
                      [](const lua::Bytes& b) { return CompressionHelper::Compress(b); })
        .staticMethod("Decompress",
                      [](const lua::Bytes& b) { return CompressionHelper::Decompress(b); })
        .staticMethod("UnZipFile",
                      [](const std::string& path) { CompressionHelper::UnZipFile(path); });

    // The lambda takes the message by reference, so the helper is handed the message itself and
    // not a copy made here.
    lua::Class<FightToLua>(L, "FightToLua")
        .ctor<>()
        .staticMethod("UncompressString", [](NetMessage& msg, bool isCompress, bool playFight) {
            return FightToLua::UncompressString(msg, isCompress, playFight);
        });
}

}  // namespace bind
