/*
 * Derives the script folders from the engine's application paths, each call overwriting the former
 * results.
 */
#include "shell/env/LuaConst.h"

#include "engine/core/Application.h"

namespace {
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // Continuing after the inserted text keeps a replacement that contains `from` from being
    // matched again.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}
}  // namespace

void LuaConst::InitPaths() {
    luaResDir = engine::Application::persistentDataPath + "/" + osDir + "/Lua";
    zbsDir = luaResDir + "/mobdebug/";
    luaDir = ReplaceAll(engine::Application::dataPath, "Assets", "Lua");
}
