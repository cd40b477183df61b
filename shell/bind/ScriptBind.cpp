// The behaviour bridge for the scripts: LuaBaseGUI, LuaBridge.LuaBridgeBehaviour and
// LuaBridge.LuaBridgeValues.

#include <lua.hpp>

#include <stdexcept>
#include <string>

#include "engine/core/Component.h"
#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/script/LuaBaseGUI.h"
#include "shell/script/LuaBridgeBehaviour.h"
#include "shell/script/LuaBridgeValues.h"

namespace {

using LuaBridge::BridgeArgs;
using LuaBridge::LuaBridgeBehaviour;
using LuaBridge::LuaBridgeValues;

// A Lua list as bridge arguments: every element is handed on as the same Lua value.
BridgeArgs ArgsOf(const lua::Table& list) {
    // The result is built by value and owns its elements, so the caller can use it after the Lua
    // stack has been restored.
    BridgeArgs args;
    lua_State* L = list.state();
    // A Table without a state refers to no Lua value. It yields an empty argument list, and the
    // stack is left untouched.
    if (!L) return args;
    list.push(L);
    // lua_objlen gives the raw length and ignores metamethods. For a list with nil holes Lua may
    // report any border, so elements after a hole can be left out.
    int n = static_cast<int>(lua_objlen(L, -1));
    args.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        // Lua lists start at 1, hence the loop bounds. The table is at -1 here because each pass
        // removes the element it pushed. For {"a", "b"}, n is 2: pass 1 pushes "a" above the
        // table, reads it at -1 and pops it, and pass 2 does the same with "b".
        lua_rawgeti(L, -1, i);
        args.push_back(LuaBridge::BridgeValue::FromStack(L, -1));
        lua_pop(L, 1);
    }
    // Removes the table pushed before the loop, so the stack ends at the height it had on entry.
    lua_pop(L, 1);
    return args;
}

// Serves the GetMethodsMap form that takes a class name. The name is looked up among the bridge
// classes, and an unknown one throws with the name in the message, so "Foo" gives "no bridge class
// Foo" and the null result is never dereferenced.
LuaBridge::MethodsMap MethodsMapOf(const std::string& className) {
    const LuaBridge::BridgeClass* c = LuaBridge::BridgeClass::Find(className);
    if (!c) throw std::invalid_argument("no bridge class " + className);
    return LuaBridgeBehaviour::GetMethodsMap(*c);
}

void BindBridgeBehaviour(lua_State* L) {
    // No constructor is registered, so scripts work with behaviours that already exist. The
    // lifecycle entries (Awake to OnDestroy) let a script run those steps by hand. LuaInstance,
    // LuaBridgeValues and JsonParam have getters alone, while LuaClass, LuaClassRoot and Events
    // pass writes to their setters.
    lua::Class<LuaBridgeBehaviour, engine::Component>(L, "LuaBridge.LuaBridgeBehaviour")
        .staticMethod("Clear", &LuaBridgeBehaviour::Clear)
        .staticMethod("GetMethodsMap", lua::overload<const std::string&>(&MethodsMapOf),
                      [](LuaBridgeBehaviour* b) {
                          // This form takes a pointer, which can be null, and the next line
                          // dereferences it.
                          if (!b) throw std::invalid_argument("no bridge object");
                          // The object supplies its own class, so this form needs no lookup by
                          // name.
                          return LuaBridgeBehaviour::GetMethodsMap(b->bridgeClass());
                      })
        .method("GetMethodID",
                [](LuaBridgeBehaviour& b, const std::string& name) { return b.GetMethodID(name); })
        .method("Awake", [](LuaBridgeBehaviour& b) { b.Awake(); })
        .method("Start", [](LuaBridgeBehaviour& b) { b.Start(); })
        .method("OnEnable", [](LuaBridgeBehaviour& b) { b.OnEnable(); })
        .method("OnDisable", [](LuaBridgeBehaviour& b) { b.OnDisable(); })
        .method("OnDestroy", [](LuaBridgeBehaviour& b) { b.OnDestroy(); })
        .method("ValidatingCallLuaFunction",
                [](LuaBridgeBehaviour& b, const std::string& name) {
                    return b.ValidatingCallLuaFunction(name);
                })
        .method("CallLua", [](LuaBridgeBehaviour& b, const std::string& name) { b.CallLua(name); })
        .method("CallLuaFunctionVoid",
                [](LuaBridgeBehaviour& b, const std::string& name, const lua::Table& args) {
                    // Lua passes the arguments as one list, which ArgsOf turns into separate
                    // bridge arguments: {1, 2} becomes two arguments, not one table.
                    b.CallLuaFunctionVoid(name, ArgsOf(args));
                })
        .method(
            "CallLuaFunction",
            [](LuaBridgeBehaviour& b, const std::string& name) { return b.CallLuaFunction(name); },
            [](LuaBridgeBehaviour& b, const std::string& name, const lua::Table& args) {
                // The form with a list. Without one, the shorter form above calls the function
                // with its name alone.
                return b.CallLuaFunction(name, ArgsOf(args));
            })
        .method("Dispose", [](LuaBridgeBehaviour& b) { b.Dispose(); })
        .method("CallEnabled",
                [](LuaBridgeBehaviour& b, const std::string& name) { return b.CallEnabled(name); })
        .var("LuaInstance", [](LuaBridgeBehaviour& b) { return b.LuaInstance(); })
        .var("LuaBridgeValues", [](const LuaBridgeBehaviour& b) { return b.bridgeValuesRef(); })
        .var(
            "LuaClass", [](const LuaBridgeBehaviour& b) { return b.LuaClass(); },
            [](LuaBridgeBehaviour& b, std::string v) { b.setLuaClass(std::move(v)); })
        .var(
            "LuaClassRoot", [](const LuaBridgeBehaviour& b) { return b.LuaClassRoot(); },
            [](LuaBridgeBehaviour& b, std::string v) { b.setLuaClassRoot(std::move(v)); })
        .var("JsonParam", [](const LuaBridgeBehaviour& b) { return b.JsonParam(); })
        .var(
            "Events", [](LuaBridgeBehaviour& b) { return b.Events(); },
            [](LuaBridgeBehaviour& b, uint32_t v) { b.setEvents(v); });
}

void BindBaseGUI(lua_State* L) {
    // Awake, Start and OnDestroy are registered again although the base class has them, so that a
    // call on a LuaBaseGUI goes through the LuaBaseGUI type. OnEnable and OnDisable are left to
    // the entries of the base class.
    lua::Class<LuaBaseGUI, LuaBridgeBehaviour>(L, "LuaBaseGUI")
        .method("Awake", [](LuaBaseGUI& g) { g.Awake(); })
        .method("Start", [](LuaBaseGUI& g) { g.Start(); })
        .method("OnDestroy", [](LuaBaseGUI& g) { g.OnDestroy(); })
        .method("BindLua", &LuaBaseGUI::BindLua)
        .var("onAwake", &LuaBaseGUI::onAwake)
        .var("onStart", &LuaBaseGUI::onStart)
        .var("onEnable", &LuaBaseGUI::onEnable)
        .var("onDisable", &LuaBaseGUI::onDisable)
        .var("onDestroy", &LuaBaseGUI::onDestroy);
}

void BindBridgeValues(lua_State* L) {
    // Unlike the behaviour, this class has a constructor, so a script can build a set of values
    // itself. Fields, Values and Types have getters alone; entries are changed through Set, which
    // takes an engine object and no other kind of Lua value.
    lua::Class<LuaBridgeValues>(L, "LuaBridge.LuaBridgeValues")
        .ctor<>()
        .method("Get", [](const LuaBridgeValues& v, const std::string& f) { return v.Get(f); })
        .method("Set",
                [](LuaBridgeValues& v, const std::string& f, engine::Object* o) { v.Set(f, o); })
        .method("Contains",
                [](const LuaBridgeValues& v, const std::string& f) { return v.Contains(f); })
        .method("GetFieldCount", &LuaBridgeValues::GetFieldCount)
        .method("Dispose", &LuaBridgeValues::Dispose)
        .var("Fields", [](const LuaBridgeValues& v) { return v.Fields(); })
        .var("Values", [](const LuaBridgeValues& v) { return v.Values(); })
        .var("Types", [](const LuaBridgeValues& v) { return v.Types(); });
}

}  // namespace

namespace bind {
// LuaBridgeBehaviour is registered before LuaBaseGUI, which names it as its base. Keep that order
// when adding classes.
void BindScript(lua_State* L) {
    BindBridgeBehaviour(L);
    BindBaseGUI(L);
    BindBridgeValues(L);
}
}  // namespace bind
