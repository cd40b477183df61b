#pragma once

#include <string>

#include <lua.hpp>

namespace testsupport {

// Runs `code`, which returns one value, in `L` and gives it back through tostring; a Lua error
// comes back as "error: <message>", a chunk that does not load or run as "chunk: <message>".
inline std::string EvalLua(lua_State* L, const std::string& code) {
    std::string wrapped =
        "local ok, v = pcall(function() " + code +
        " end) if ok then return tostring(v) else return 'error: ' .. tostring(v) end";
    if (luaL_loadstring(L, wrapped.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "chunk: " + e;
    }
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 1);
    return out;
}

}  // namespace testsupport
