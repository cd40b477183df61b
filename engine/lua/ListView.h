#pragma once
// Live list views for scripts: a bound member whose type is a list returns a ListView<T> over
// the C++ vector itself (shared, so the view keeps the list alive), not a copy.
//
//   lua::BindListView<std::shared_ptr<Action>>(L, "List.Action");
//   .var("actions", [](const Owner& o) { return lua::ListView<ActionPtr>{o.actions}; })
//
// Lua: list.Count, #list, list[i] and list:get_Item(i) / list:set_Item(i, v) (0-based; out of
// range is an error), list:Add(v), list:Remove(v), list:Contains(v), list:Clear(),
// list:ToTable() (a 1-based copy, for ipairs). A setter taking ListArg<T> accepts a view, a Lua
// table or nil.

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/lua/Binder.h"

namespace lua {

template <typename T>
struct ListView {
    std::shared_ptr<std::vector<T>> items;

    int Count() const { return items ? static_cast<int>(items->size()) : 0; }
    T get_Item(int i) const {
        Check(i);
        return (*items)[static_cast<size_t>(i)];
    }
    void set_Item(int i, T v) {
        Check(i);
        (*items)[static_cast<size_t>(i)] = std::move(v);
    }
    void Add(T v) { items->push_back(std::move(v)); }
    bool Remove(const T& v) {
        auto it = std::find(items->begin(), items->end(), v);
        if (it == items->end()) return false;
        items->erase(it);
        return true;
    }
    bool Contains(const T& v) const {
        return std::find(items->begin(), items->end(), v) != items->end();
    }
    void Clear() { items->clear(); }
    std::vector<T> ToTable() const { return items ? *items : std::vector<T>{}; }

private:
    void Check(int i) const {
        if (i < 0 || i >= Count())
            throw std::out_of_range("index " + std::to_string(i) +
                                    " is out of range of a list of " + std::to_string(Count()));
    }
};

// A view of a vector that lives inside `owner` (a shared object or an engine object).
template <typename T, typename Owner>
ListView<T> ViewOf(const std::shared_ptr<Owner>& owner, std::vector<T>& v) {
    return ListView<T>{std::shared_ptr<std::vector<T>>(owner, &v)};
}
template <typename T, typename Owner>
ListView<T> ViewOf(Owner* engineObject, std::vector<T>& v) {
    engine::Ref<Owner> keep(engineObject);
    return ListView<T>{std::shared_ptr<std::vector<T>>(&v, [keep](std::vector<T>*) {})};
}

// A list assigned by a script: a Lua table (copied), a list view (its list, shared where the
// member can share it), or nil (empty).
template <typename T>
struct ListArg {
    std::vector<T> items;
    std::shared_ptr<std::vector<T>> shared;  // set when a view was assigned
    bool nil = false;
    std::vector<T> Items() const { return shared ? *shared : items; }
};
template <typename T>
struct Stack<ListArg<T>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool r) {
        if (lua_isnil(L, i)) return true;
        if (lua_istable(L, i)) return Stack<std::vector<T>>::match(L, i, r);
        return detail::ObjectArg(L, i, &InfoOf<ListView<T>>()) != nullptr;
    }
    static ListArg<T> get(lua_State* L, int i) {
        ListArg<T> a;
        if (lua_isnil(L, i)) {
            a.nil = true;
        } else if (lua_istable(L, i)) {
            a.items = Stack<std::vector<T>>::get(L, i);
        } else {
            auto* v = static_cast<ListView<T>*>(detail::ObjectArg(L, i, &InfoOf<ListView<T>>()));
            a.shared = v->items ? v->items : std::make_shared<std::vector<T>>();
        }
        return a;
    }
};

namespace detail {
// Number keys of the class's objects go to get_Item / set_Item; `#obj` reads Count.

inline constexpr const char* kItemIndexing = R"(
local type = type
return function(meta)
    local index, newindex = meta.__index, meta.__newindex
    meta.__index = function(self, k)
        if type(k) == "number" then return self:get_Item(k) end
        if type(index) == "function" then return index(self, k) end
        return index[k]
    end
    meta.__newindex = function(self, k, v)
        if type(k) == "number" then return self:set_Item(k, v) end
        return newindex(self, k, v)
    end
    meta.__len = function(self) return self.Count end
end
)";

inline void AddItemIndexing(lua_State* L, const ClassInfo* info) {
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kItemIndexing, std::strlen(kItemIndexing), "=listview") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0)
        luaL_error(L, "listview: %s", lua_tostring(L, -1));
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
        luaL_error(L, "class %s is not bound in this state", info->name.c_str());
    if (lua_pcall(L, 1, 0, 0) != 0) luaL_error(L, "listview: %s", lua_tostring(L, -1));
    lua_settop(L, top);
}

}  // namespace detail

template <typename T>
Class<ListView<T>> BindListView(lua_State* L, std::string_view path) {
    using V = ListView<T>;
    Class<V> cls(L, path);
    cls.method("get_Item", &V::get_Item)
        .method("set_Item", &V::set_Item)
        .method("Add", &V::Add)
        .method("Remove", &V::Remove)
        .method("Contains", &V::Contains)
        .method("Clear", &V::Clear)
        .method("ToTable", &V::ToTable)
        .var("Count", &V::Count);
    detail::AddItemIndexing(L, &InfoOf<V>());
    return cls;
}

}  // namespace lua
