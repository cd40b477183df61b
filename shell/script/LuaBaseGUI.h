#pragma once
// The behaviour bridge of UI panels. Besides the event mask, three template flags make
// "Awake", "Start" and "OnDestroy" reach Lua unconditionally; BindLua attaches a behaviour
// to a component added at run time.

#include <string>

#include "shell/script/LuaBridgeBehaviour.h"

class LuaBaseGUI : public LuaBridge::LuaBridgeBehaviour {
public:
    const char* TypeName() const override { return "LuaBaseGUI"; }
    // Behaviours of this bridge derive from this Lua class (CustomBridgeClassAttribute).
    static constexpr const char* kInheritedFrom = "LBaseGUI";
    static const LuaBridge::BridgeClass& BridgeClassInfo();
    const LuaBridge::BridgeClass& bridgeClass() const override { return BridgeClassInfo(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void BindLua(const std::string& luaFolder, const std::string& lua);

    bool onAwake = false;
    bool onStart = false;
    bool onEnable = false;
    bool onDisable = false;
    bool onDestroy = false;
};
