#pragma once
// Protected calls the inspector's readers and writers share: a getter or setter that raises, or
// an object the binder refuses, becomes an error value on the stack, never a Lua error thrown
// through the tool that asked.

#include "engine/lua/LuaValue.h"
#include "engine/lua/Reflect.h"

namespace engine::inspect::detail {

// (object, class) -> the bound object, as the binder pushes it.
inline int PushBound(lua_State* L) {
    auto* obj = static_cast<Object*>(lua_touserdata(L, 1));
    auto* info = static_cast<const lua::ClassInfo*>(lua_touserdata(L, 2));
    lua::detail::PushObject(L, info->fromObject(obj), info, obj, nullptr);
    return 1;
}

// (obj, key) -> obj[key], through the object's __index as a script reads it.
inline int ReadField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Pushes `obj` as scripts see it through `info`: 0 with it pushed, else lua_pcall's code with
// the error message pushed.
inline int PushBoundProtected(lua_State* L, Object* obj, const lua::ClassInfo* info) {
    lua_pushcfunction(L, PushBound);
    lua_pushlightuserdata(L, obj);
    lua_pushlightuserdata(L, const_cast<lua::ClassInfo*>(info));
    return lua_pcall(L, 2, 1, 0);
}

}  // namespace engine::inspect::detail
