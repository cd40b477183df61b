#pragma once
// One bound variable of the scene set by its path, as a script's `component.field = value`
// does: the object's own __newindex, so the binder's setters and type checks decide (an unknown
// or read-only variable, or a value of the wrong type, is refused with the binder's words).
// What the control line `@set` and UITest.Set do.
//
// A path is OBJECT_PATH.Component.field: the object as GameObject.Find takes it (inactive
// objects included), one of its components by the class name scripts see ("UILabel",
// "LuaBridge.LuaBridgeBehaviour") or its C++ type name, or "GameObject" for the object itself,
// then the variable's name: "HeroListPanel(Clone)/title.UILabel.text". An object name may hold
// dots: every way of splitting the part after the last "/" is tried, the first that names both
// an object and a component wins.

#include <string>
#include <string_view>

struct lua_State;

namespace engine {
class GameObject;
class Object;
}  // namespace engine

namespace engine::inspect {

struct FieldPath {
    GameObject* object = nullptr;
    Object* target = nullptr;  // the component, or the object for "GameObject"
    std::string component;     // as written in the path
    std::string field;
};

// False with `error` naming what was wrong: the form, the object, the component (with the
// classes the object has), or a class no script can reach.
bool ResolveField(lua_State* L, std::string_view path, FieldPath& out, std::string& error);

// Sets the variable to the Lua value at stack index `value`. On success `now` is the value read
// back afterwards (JSON text, inspect/LuaJson.h).
bool SetField(lua_State* L, std::string_view path, int value, std::string& now, std::string& error);

// The same with the value written as JSON: "text" (quoted), 42, true, null, {"x": 1, "y": 2}
// for a Vector2 (fields not given keep their value), [1, 2, 3] for a Vector3, {"path": P} for
// an object (with "type" for one of its components). Text that is not JSON is taken as the
// string itself, so `Hello world` and `"Hello world"` are the same.
bool SetFieldText(lua_State* L, std::string_view path, std::string_view value, std::string& now,
                  std::string& error);

}  // namespace engine::inspect
