/*
 * Routes a panel's Awake, Start and OnDestroy straight to Lua when their flags are set, and
 * otherwise through the base class, which consults the event mask.
 */
#include "shell/script/LuaBaseGUI.h"

const LuaBridge::BridgeClass& LuaBaseGUI::BridgeClassInfo() {
    // Overrides of Awake, Start and OnDestroy keep the IDs of the base's methods.
    static const LuaBridge::BridgeClass info("LuaBaseGUI", &LuaBridgeBehaviour::BridgeClassInfo(),
                                             {}, kInheritedFrom);
    return info;
}

void LuaBaseGUI::Awake() {
    if (onAwake) CallLuaFunction("Awake");
    else LuaBridgeBehaviour::Awake();
}

void LuaBaseGUI::Start() {
    if (onStart) CallLuaFunction("Start");
    else LuaBridgeBehaviour::Start();
}

void LuaBaseGUI::OnDestroy() {
    if (!onDestroy) {
        LuaBridgeBehaviour::OnDestroy();
        return;
    }
    // DestroyAfter disposes of the Lua instance once the call has ended, even when it throws.
    DestroyAfter([this] { CallLuaFunction("OnDestroy"); });
}

// Class, folder and flags are set before createLua, which hands this bridge to the script's
// createBehaviour. Awake comes last and reaches Lua because onAwake is already true.
void LuaBaseGUI::BindLua(const std::string& luaFolder, const std::string& lua) {
    setLuaClass(lua);
    setLuaClassRoot(luaFolder);
    onAwake = onStart = onEnable = onDisable = onDestroy = true;
    createLua();
    Awake();
}
