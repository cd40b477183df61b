/*
 * Presents a C++ map to Lua as an empty table whose metatable forwards reads, writes and method
 * calls to a DictAccess. PushDictView builds such a view, or returns the one cached for the same
 * map, and stores the access in a userdata inside the metatable. Each handler recovers it through
 * Self from its first argument, so scripts work on the live map and not on a copy. AssignDict
 * covers the other direction, replacing a map's contents from nil, a view or a plain table. The
 * view cache and the shared method table live in the registry.
 */
#include "engine/lua/DictView.h"

#include <cstring>

namespace lua::detail {

namespace {

// Only the addresses of these two constants matter: they serve as unique registry keys, so their
// equal values don't clash.
const char kViewCacheKey = 0;
const char kMethodsKey = 0;

// Payload of the userdata in a view's metatable. Its shared_ptr keeps the access, and with it any
// owner the access holds, alive until Lua collects the userdata.
struct AccessBox {
    std::shared_ptr<DictAccess> access;
};

int BoxGc(lua_State* L) {
    static_cast<AccessBox*>(lua_touserdata(L, 1))->~AccessBox();
    return 0;
}

// The access of view `idx` and its name (for error texts).
DictAccess* AccessOf(lua_State* L, int idx, const char** name = nullptr) {
    // lua_getmetatable pushes nothing when it fails, so this early return leaves the stack
    // balanced. The pointer returned at the end is borrowed and stays valid only while the view is
    // alive.
    if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
    lua_getfield(L, -1, "__dictaccess");
    auto* box =
        lua_type(L, -1) == LUA_TUSERDATA ? static_cast<AccessBox*>(lua_touserdata(L, -1)) : nullptr;
    if (name) {
        lua_getfield(L, -2, "__name");
        *name = lua_tostring(L, -1);  // kept alive by the metatable
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return box ? box->access.get() : nullptr;
}

DictAccess& Self(lua_State* L, const char** name = nullptr) {
    DictAccess* a = AccessOf(L, 1, name);
    // Reached when a script writes view.Clear() with a dot, so that argument 1 isn't the view.
    if (!a) luaL_error(L, "dictionary method called without its dictionary (use view:Method())");
    return *a;
}

[[noreturn]] void BadPair(lua_State* L, const char* name, const char* what) {
    luaL_error(L, "invalid %s for %s", what, name ? name : "dictionary");
    // Not reached, because luaL_error doesn't return; it upholds the [[noreturn]] promise, as
    // luaL_error isn't declared that way.
    std::abort();
}

int GetItem(lua_State* L) {
    const char* name = nullptr;
    DictAccess& a = Self(L, &name);
    // Get pushes the value itself on success. A missing key, or one of the wrong type, raises
    // here, whereas view[key] gives nil.
    if (!a.Get(L, 2))
        luaL_error(L, "The given key was not present in the dictionary (%s).", name ? name : "");
    return 1;
}
int SetItem(lua_State* L) {
    const char* name = nullptr;
    DictAccess& a = Self(L, &name);
    // Pads a missing value with nil, so set_Item(k) removes the entry, and drops extra arguments.
    lua_settop(L, 3);
    if (!a.Set(L, 2, 3)) BadPair(L, name, "key or value");
    return 0;
}
int Add(lua_State* L) {
    const char* name = nullptr;
    DictAccess& a = Self(L, &name);
    lua_settop(L, 3);
    bool duplicate = false;
    if (!a.Add(L, 2, 3, duplicate)) BadPair(L, name, "key or value");
    // A duplicate leaves the existing value in place, since the map's emplace doesn't overwrite.
    if (duplicate) luaL_error(L, "An item with the same key has already been added.");
    return 0;
}
int Remove(lua_State* L) {
    lua_pushboolean(L, Self(L).Remove(L, 2));
    return 1;
}
int ContainsKey(lua_State* L) {
    DictAccess& a = Self(L);
    bool found = a.Get(L, 2);
    // Get has pushed the value, which isn't wanted here.
    if (found) lua_pop(L, 1);
    lua_pushboolean(L, found);
    return 1;
}
int TryGetValue(lua_State* L) {
    DictAccess& a = Self(L);
    if (a.Get(L, 2)) {
        lua_pushboolean(L, 1);
        // Moves the flag beneath the value that Get pushed, so the script receives found first and
        // value second.
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 0);
    lua_pushnil(L);
    return 2;
}
int Clear(lua_State* L) {
    Self(L).Clear();
    return 0;
}
int ToTable(lua_State* L) {
    Self(L).PushTable(L);
    return 1;
}

// Leaves the method table on top of the stack. It is built on first use and then shared by all
// views of the same Lua state.
void PushMethods(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kMethodsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    const luaL_Reg methods[] = {
        {"get_Item", GetItem}, {"set_Item", SetItem},        {"Add", Add},
        {"Remove", Remove},    {"ContainsKey", ContainsKey}, {"TryGetValue", TryGetValue},
        {"Clear", Clear},      {"ToTable", ToTable},         {nullptr, nullptr}};
    lua_newtable(L);
    for (const luaL_Reg* r = methods; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kMethodsKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int Index(lua_State* L) {
    DictAccess& a = Self(L);
    // String keys are tried as Count, then as a method name, then as an entry, so an entry called
    // "Add" is hidden here and needs get_Item. The exact type test also keeps lua_tostring away
    // from number keys, which it would convert in place.
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* k = lua_tostring(L, 2);
        if (std::strcmp(k, "Count") == 0) {
            lua_pushinteger(L, a.Count());
            return 1;
        }
        PushMethods(L);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 1;
        // Drops the nil and the method table before the map lookup.
        lua_pop(L, 2);
    }
    if (!a.Get(L, 2)) lua_pushnil(L);
    return 1;
}

int NewIndex(lua_State* L) {
    const char* name = nullptr;
    DictAccess& a = Self(L, &name);
    // The handlers store nothing in the view table itself, so ordinary assignments keep arriving
    // here, even for keys already in the map. Assigning nil erases the entry.
    if (!a.Set(L, 2, 3)) BadPair(L, name, "key or value");
    return 0;
}

int Tostring(lua_State* L) {
    const char* name = nullptr;
    DictAccess& a = Self(L, &name);
    lua_pushfstring(L, "%s (%d entries)", name ? name : "dictionary", a.Count());
    return 1;
}

}  // namespace

void PushDictView(lua_State* L, std::shared_ptr<DictAccess> access, const char* name) {
    // One view per map: `a.dict == a.dict` holds while the view is referenced.
    lua::detail::PushWeakValuesTable(L, &kViewCacheKey);
    int cache = lua_gettop(L);
    // The map's address is the cache key. On a hit the existing view is returned, and the new
    // access and name go unused.
    lua_pushlightuserdata(L, const_cast<void*>(access->identity()));
    lua_rawget(L, cache);
    if (lua_istable(L, -1)) {
        lua_remove(L, cache);
        return;
    }
    lua_pop(L, 1);

    lua_newtable(L);  // the view
    lua_newtable(L);  // its metatable
    auto* box = static_cast<AccessBox*>(lua_newuserdata(L, sizeof(AccessBox)));
    // Copied, not moved, because access is used again below for the cache key. The box is
    // constructed before its __gc is attached, so BoxGc can't run on raw memory.
    new (box) AccessBox{access};
    lua_newtable(L);
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, "__dictaccess");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_pushcfunction(L, Index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, NewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, Tostring);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);

    lua_pushlightuserdata(L, const_cast<void*>(access->identity()));
    // The cache holds its values weakly, so this entry doesn't keep an unused view alive.
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
    lua_remove(L, cache);
}

DictAccess* ToDictView(lua_State* L, int idx) { return AccessOf(L, idx); }

void AssignDict(lua_State* L, DictAccess& access, const Ref& value, const char* name) {
    int top = lua_gettop(L);
    value.push(L);
    int v = lua_gettop(L);
    if (lua_isnil(L, v)) {
        access.Clear();
    } else if (DictAccess* other = ToDictView(L, v)) {
        // Assigning a dictionary to itself changes nothing. Another view is first copied into a
        // plain table, so the two maps may have different C++ types as long as the pairs convert.
        if (other->identity() != access.identity()) {
            other->PushTable(L);
            if (!access.Replace(L, lua_gettop(L))) {
                lua_settop(L, top);
                luaL_error(L, "invalid key or value for %s", name);
            }
        }
    } else if (lua_istable(L, v)) {
        if (!access.Replace(L, v)) {
            lua_settop(L, top);
            luaL_error(L, "invalid key or value for %s", name);
        }
    } else {
        // The type name is a static string of Lua, so it outlives the lua_settop that drops the
        // value.
        const char* type = luaL_typename(L, v);
        lua_settop(L, top);
        luaL_error(L, "%s takes a table, got %s", name, type);
    }
    lua_settop(L, top);
}

}  // namespace lua::detail
