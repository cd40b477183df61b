#pragma once
// Dictionary members as the scripts see them: a live view onto the C++ map. Every bound member
// whose type is a dictionary uses it (docs/binding.md, "Dictionaries"):
//
//   view[key] / view[key] = v      read (nil when absent) / write (nil removes)
//   view.Count                     number of entries
//   view:get_Item(k) view:set_Item(k, v) view:Add(k, v) view:Remove(k) view:ContainsKey(k)
//   view:TryGetValue(k) -> found, value     view:Clear()     view:ToTable() -> a plain copy
//
// Assigning a Lua table (or another view) to the member replaces the contents; assigning nil
// empties it. A view is a Lua table with a metatable; LuaJIT has no __pairs, so iterate over
// view:ToTable(). Keys named like the methods above are reached with get_Item/set_Item.

#include <memory>
#include <string>

#include "engine/lua/LuaValue.h"

namespace lua {

namespace detail {

struct DictAccess {
    virtual ~DictAccess() = default;
    virtual const void* identity() const = 0;
    virtual int Count() const = 0;
    // Pushes the value of the key at `k` and returns true, or pushes nothing and returns false.
    virtual bool Get(lua_State* L, int k) const = 0;
    // False when the key or value at those indexes has the wrong type.
    virtual bool Set(lua_State* L, int k, int v) = 0;
    virtual bool Add(lua_State* L, int k, int v, bool& duplicate) = 0;
    virtual bool Remove(lua_State* L, int k) = 0;
    virtual void Clear() = 0;
    virtual void PushTable(lua_State* L) const = 0;
    // Replaces the contents with the pairs of the table at `t`; false (nothing changed) when a
    // pair has the wrong types.
    virtual bool Replace(lua_State* L, int t) = 0;
};

template <typename Map>
struct MapAccess : DictAccess {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    Map* map;
    std::shared_ptr<void> keep;  // the map's owner

    MapAccess(Map* m, std::shared_ptr<void> k) : map(m), keep(std::move(k)) {}
    const void* identity() const override { return map; }
    int Count() const override { return static_cast<int>(map->size()); }
    static bool KeyOk(lua_State* L, int k) { return ArgOf<K>::match(L, k, true); }
    bool Get(lua_State* L, int k) const override {
        if (!KeyOk(L, k)) return false;
        auto it = map->find(ArgOf<K>::get(L, k));
        if (it == map->end()) return false;
        Push(L, it->second);
        return true;
    }
    bool Set(lua_State* L, int k, int v) override {
        if (!KeyOk(L, k)) return false;
        if (lua_isnil(L, v)) {
            map->erase(ArgOf<K>::get(L, k));
            return true;
        }
        if (!ArgOf<V>::match(L, v, true)) return false;
        (*map)[ArgOf<K>::get(L, k)] = ArgOf<V>::get(L, v);
        return true;
    }
    bool Add(lua_State* L, int k, int v, bool& duplicate) override {
        if (!KeyOk(L, k) || !ArgOf<V>::match(L, v, true)) return false;
        duplicate = !map->emplace(ArgOf<K>::get(L, k), ArgOf<V>::get(L, v)).second;
        return true;
    }
    bool Remove(lua_State* L, int k) override {
        return KeyOk(L, k) && map->erase(ArgOf<K>::get(L, k)) > 0;
    }
    void Clear() override { map->clear(); }
    void PushTable(lua_State* L) const override {
        lua_createtable(L, 0, static_cast<int>(map->size()));
        for (const auto& [key, value] : *map) {
            Push(L, key);
            Push(L, value);
            lua_rawset(L, -3);
        }
    }
    bool Replace(lua_State* L, int t) override {
        Map next;
        lua_pushnil(L);
        while (lua_next(L, t)) {
            int top = lua_gettop(L);
            if (!KeyOk(L, top - 1) || !ArgOf<V>::match(L, top, true)) {
                lua_pop(L, 2);
                return false;
            }
            next.emplace(ArgOf<K>::get(L, top - 1), ArgOf<V>::get(L, top));
            lua_pop(L, 1);
        }
        *map = std::move(next);
        return true;
    }
};

// Pushes the view of `access` (the same table for the same map while it is referenced).
void PushDictView(lua_State* L, std::shared_ptr<DictAccess> access, const char* name);
// The access behind the view at `idx`, or null.
DictAccess* ToDictView(lua_State* L, int idx);
// `value` replaces the contents: a table, a view, or nil (empties). Raises on anything else.
void AssignDict(lua_State* L, DictAccess& access, const Ref& value, const char* name);

}  // namespace detail

// The live view of `map` as a Lua table reference; `keep` holds the map's owner alive.
template <typename Map>
Table DictView(lua_State* L, Map* map, const char* name, std::shared_ptr<void> keep = nullptr) {
    detail::PushDictView(L, std::make_shared<detail::MapAccess<Map>>(map, std::move(keep)), name);
    Table t(L, -1);
    lua_pop(L, 1);
    return t;
}
// The setter side of a dictionary member.
template <typename Map>
void AssignDict(lua_State* L, Map* map, const Ref& value, const char* name) {
    detail::MapAccess<Map> access(map, nullptr);
    detail::AssignDict(L, access, value, name);
}

}  // namespace lua
