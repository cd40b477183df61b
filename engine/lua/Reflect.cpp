/*
 * Lists the instance variables a bound class offers to scripts, read from the binder's own tables
 * in the given state. BoundVariables gives up early unless IsBoundIn finds the class there, then
 * walks from the class through its bases, with KeysOf turning each setter and getter table into
 * sorted names.
 */
#include "engine/lua/Reflect.h"

#include <algorithm>
#include <unordered_set>

#include "engine/lua/Binder.h"

namespace lua {

namespace {
// The string keys of the table on top of the stack, sorted; pops it.
std::vector<std::string> KeysOf(lua_State* L) {
    std::vector<std::string> keys;
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            // The type test must come first: lua_tostring changes a numeric key in place, which
            // would confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    std::sort(keys.begin(), keys.end());
    return keys;
}
}  // namespace

bool IsBoundIn(lua_State* L, const ClassInfo* cls) {
    if (!L || !cls) return false;
    lua_checkstack(L, 2);
    detail::PushMetaField(L, cls, "__cls");
    bool bound = lua_istable(L, -1);
    lua_pop(L, 1);
    return bound;
}

std::vector<BoundVariable> BoundVariables(lua_State* L, const ClassInfo* cls,
                                          const ClassInfo* stop) {
    std::vector<BoundVariable> out;
    if (!IsBoundIn(L, cls)) return out;
    lua_checkstack(L, 4);
    std::unordered_set<std::string> seen;
    for (const ClassInfo* c = cls; c && c != stop; c = c->base) {
        detail::PushMetaField(L, c, "__setters");
        std::vector<std::string> setters = KeysOf(L);
        detail::PushMetaField(L, c, "__getters");
        for (std::string& name : KeysOf(L)) {
            if (!seen.insert(name).second) continue;
            // Binary search relies on KeysOf having sorted the names.
            bool writable = std::binary_search(setters.begin(), setters.end(), name);
            // A base's setter serves a derived class's getter of the same name.
            for (const ClassInfo* b = c->base; !writable && b; b = b->base) {
                // This search runs on past `stop`, which limits only the classes listed, so a
                // setter bound there still makes the variable writable.
                detail::PushMetaField(L, b, "__setters");
                if (lua_istable(L, -1)) {
                    lua_getfield(L, -1, name.c_str());
                    writable = !lua_isnil(L, -1);
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
            out.push_back({std::move(name), c, writable});
        }
    }
    return out;
}

}  // namespace lua
