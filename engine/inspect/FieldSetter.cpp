/*
 * Resolves a dotted path to a live object of the current scene and assigns one of its
 * script-visible fields through Lua. Both setters take the same route: ResolveField fills a
 * FieldPath, PushTarget puts the bound object on the stack, and Assign writes the field and reads
 * it back as JSON. Pushing the object, reading and writing run under lua_pcall, so a raising
 * getter or setter turns into a false result or a message. Both setters leave the Lua stack at the
 * height they found it, on success and on failure.
 */
#include "engine/inspect/FieldSetter.h"

#include <rapidjson/document.h>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/inspect/BoundCalls.h"
#include "engine/inspect/LuaJson.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/Reflect.h"
#include "engine/object/Object.h"

namespace engine::inspect {

namespace {

// The class name scripts see for `c`: its own binding's, else its C++ type name.
std::string ClassName(const Component& c) {
    const lua::ClassInfo* info = lua::ResolveDynamic(&c);
    // The binding's name counts when it was registered for the exact dynamic type; a component
    // resolved to some other class's binding is listed under its C++ name instead.
    if (info && lua::FindDynamic(typeid(c)) == info) return info->name;
    return c.TypeName();
}

// Three spellings match: the C++ type name, the full script name, and the part of the script name
// after its last dot, so "LuaBridge.LuaBridgeBehaviour" also answers to "LuaBridgeBehaviour".
bool Names(const Component& c, std::string_view name) {
    if (name == c.TypeName()) return true;
    std::string lua = ClassName(c);
    if (name == lua) return true;
    auto dot = lua.rfind('.');
    return dot != std::string::npos && name == std::string_view(lua).substr(dot + 1);
}

// The first match in component order wins, so a second component of the same class is not
// reachable by path. Null and destroyed entries are skipped.
Object* FindComponent(GameObject& go, std::string_view name) {
    if (name == "GameObject") return &go;
    for (const auto& c : go.components())
        if (c && !c->destroyed() && Names(*c, name)) return c.get();
    return nullptr;
}

std::string ClassList(const GameObject& go) {
    std::string list = "GameObject";
    for (const auto& c : go.components())
        if (c && !c->destroyed()) list += ", " + ClassName(*c);
    return list;
}

using detail::ReadField;

// Called through lua_pcall with object, key and value at 1 to 3. lua_settable, unlike a raw set,
// honours __newindex, which is where a refusal is raised.
int WriteField(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// An error value need not be a string: for a table lua_tostring gives null, hence the fallback.
// The text is copied, so it survives the caller's lua_settop.
std::string ErrorText(lua_State* L) {
    const char* why = lua_tostring(L, -1);
    return why ? why : "error";
}

// Pushes the bound object of `path` (and leaves its target in `fp`); false with `error` and
// the stack as it was.
bool PushTarget(lua_State* L, std::string_view path, FieldPath& fp, std::string& error) {
    int top = lua_gettop(L);
    // Eight slots cover the deepest use here: in SetFieldText the object, the old value and the
    // new one, then a function with three arguments, make seven.
    lua_checkstack(L, 8);
    if (!ResolveField(L, path, fp, error)) {
        lua_settop(L, top);
        return false;
    }
    // ResolveField has already refused a target without binding info or converter, so `info` can
    // be used unchecked.
    const lua::ClassInfo* info = lua::ResolveDynamic(fp.target);
    if (detail::PushBoundProtected(L, fp.target, info) != 0) {
        error = ErrorText(L);
        lua_settop(L, top);
        return false;
    }
    return true;
}

// Reads `field` of the object at `self`: pushes the value, or nothing (false) when it fails.
bool Read(lua_State* L, int self, const std::string& field) {
    // `self` must be an absolute index, since the function pushed first would shift a relative
    // one.
    lua_pushcfunction(L, ReadField);
    lua_pushvalue(L, self);
    lua_pushlstring(L, field.data(), field.size());
    if (lua_pcall(L, 2, 1, 0) == 0) return true;
    lua_pop(L, 1);
    return false;
}

// obj[field] = value (stack index) and the value read back.
bool Assign(lua_State* L, int self, const FieldPath& fp, int value, std::string& now,
            std::string& error) {
    lua_pushcfunction(L, WriteField);
    lua_pushvalue(L, self);
    lua_pushlstring(L, fp.field.data(), fp.field.size());
    lua_pushvalue(L, value);
    if (lua_pcall(L, 3, 0, 0) != 0) {
        error = ErrorText(L);
        return false;
    }
    // The assignment has succeeded by now, so a field that cannot be read back still returns true
    // and leaves `now` untouched. The value read stays on the stack for the caller's lua_settop to
    // drop.
    if (Read(L, self, fp.field)) {
        JsonAllocator alloc;
        ValueLimits limits;
        limits.maxStringBytes = 200;
        now = JsonText(ValueToJson(L, -1, limits, alloc), false);
    }
    return true;
}

}  // namespace

bool ResolveField(lua_State* L, std::string_view path, FieldPath& out, std::string& error) {
    const std::string form = "expected OBJECT_PATH.Component.field";
    if (!L) {
        error = "the scripts are not running";
        return false;
    }
    Scene* scene = Scene::Current();
    if (!scene) {
        error = "no scene";
        return false;
    }
    size_t last = path.rfind('.');
    size_t slash = path.rfind('/');
    size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    // Refuses a path with no dot, with nothing after the last dot, or whose last dot is not inside
    // the final segment: in "a.b/c" the dot is at 1 and the segment starts at 4.
    if (last == std::string_view::npos || last + 1 == path.size() || last <= from) {
        error = form + ", got \"" + std::string(path) + "\"";
        return false;
    }
    out.field = std::string(path.substr(last + 1));
    std::string_view head = path.substr(0, last);
    std::string missing, noComponent;
    // Splits are tried from the shortest object name up: "A/b.c.UILabel.text" has field "text" and
    // tries "A/b" with "c.UILabel", then "A/b.c" with "UILabel".
    for (size_t dot = head.find('.', from); dot != std::string_view::npos;
         dot = head.find('.', dot + 1)) {
        std::string_view objectPath = head.substr(0, dot);
        std::string_view component = head.substr(dot + 1);
        if (objectPath.empty() || component.empty()) continue;
        GameObject* go = scene->FindObject(objectPath, false);
        if (!go) {
            missing = std::string(objectPath);
            continue;
        }
        Object* target = FindComponent(*go, component);
        if (!target) {
            // An object without that component does not end the search, as a longer object name
            // may still fit. The first such message is kept.
            if (noComponent.empty())
                noComponent = "no component " + std::string(component) + " on " +
                              std::string(objectPath) + " (it has " + ClassList(*go) + ")";
            continue;
        }
        // A target that resolves merely to the Component or Object base counts as unbound. This
        // ends the search at once, without trying further splits.
        const lua::ClassInfo* info = lua::ResolveDynamic(target);
        if (!info || !info->fromObject || !lua::IsBoundIn(L, info) ||
            info == &lua::InfoOf<Component>() || info == &lua::InfoOf<Object>()) {
            error = std::string(component) + " on " + std::string(objectPath) +
                    " is not bound for scripts";
            return false;
        }
        out.object = go;
        out.target = target;
        out.component = std::string(component);
        return true;
    }
    // A found object lacking the component is the closer miss, so it is reported first. With no
    // dot left in the head, as in "Canvas.text", both strings are empty and the form is explained.
    if (!noComponent.empty()) error = noComponent;
    else if (!missing.empty()) error = "no object " + missing;
    else error = form + ", got \"" + std::string(path) + "\"";
    return false;
}

bool SetField(lua_State* L, std::string_view path, int value, std::string& now,
              std::string& error) {
    // Made absolute before PushTarget adds to the stack: with three values, -1 becomes 3.
    // Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as they are.
    if (L && value < 0 && value > LUA_REGISTRYINDEX) value = lua_gettop(L) + value + 1;
    FieldPath fp;
    if (!L) return ResolveField(L, path, fp, error);
    int top = lua_gettop(L);
    if (!PushTarget(L, path, fp, error)) return false;
    bool ok = Assign(L, lua_gettop(L), fp, value, now, error);
    lua_settop(L, top);
    return ok;
}

bool SetFieldText(lua_State* L, std::string_view path, std::string_view value, std::string& now,
                  std::string& error) {
    FieldPath fp;
    if (!L) return ResolveField(L, path, fp, error);
    int top = lua_gettop(L);
    if (!PushTarget(L, path, fp, error)) return false;
    int self = lua_gettop(L);
    // Index of the current value, the sample PushJson takes the type and the missing fields from;
    // 0, meaning no sample, when the field cannot be read.
    int like = 0;
    if (Read(L, self, fp.field)) like = lua_gettop(L);
    rapidjson::Document json;
    // Iterative: a line of brackets cannot exhaust the stack.
    json.Parse<rapidjson::kParseIterativeFlag>(value.data(), value.size());
    bool ok;
    // Broken JSON such as `{"x": 1` also lands here and is assigned whole as a string, leaving it
    // to the field's setter to accept or refuse it.
    if (json.HasParseError()) {
        lua_pushlstring(L, value.data(), value.size());
        ok = true;
    } else {
        ok = PushJson(L, json, like, error);
    }
    if (ok) ok = Assign(L, self, fp, lua_gettop(L), now, error);
    lua_settop(L, top);
    return ok;
}

}  // namespace engine::inspect
