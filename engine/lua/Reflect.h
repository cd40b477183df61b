#pragma once
// What the binder knows of a bound class at run time, for tools that show objects as scripts
// see them (the scene inspector, a debugger's variables): the instance variables registered by
// lua::Class::var and readonly, with the names scripts use.
//
//   for (const lua::BoundVariable& v : lua::BoundVariables(L, lua::ResolveDynamic(label)))
//       ... v.name ("text"), v.owner->name ("UILabel"), v.writable
//
// Values are read and written through the object's own __index / __newindex, as a script's
// `obj.name` and `obj.name = v` do (getters, setters and their type checks included).

#include <string>
#include <vector>

#include "engine/lua/LuaValue.h"

namespace lua {

struct BoundVariable {
    std::string name;
    const ClassInfo* owner = nullptr;  // the class that binds it: `cls` or one of its bases
    bool writable = false;             // it has a setter
};

// The instance variables of `cls` and its bases as bound in `L`: the class's own first, then
// each base's, each class's sorted by name; a name a derived class binds again is listed once,
// at the derived class. The walk stops before `stop` (for example InfoOf<engine::Component>(),
// to leave out what every component has). Empty when `cls` is null or not bound in `L`.
std::vector<BoundVariable> BoundVariables(lua_State* L, const ClassInfo* cls,
                                          const ClassInfo* stop = nullptr);

// Whether `cls` has its class table in `L` (bound there, not only in another state).
bool IsBoundIn(lua_State* L, const ClassInfo* cls);

}  // namespace lua
