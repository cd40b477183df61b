#pragma once
// Owner of the one Lua state: loads the Lua bundles, opens the state, binds the shell's
// classes, runs the scripts' "main", attaches the per-frame looper, and forwards platform
// events to the scripts' global callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/task/Task.h"

struct lua_State;
namespace lua {
class State;
class ScriptBundle;
class Loader;
}  // namespace lua

class LuaManager : public engine::Component {
public:
    LuaManager();
    ~LuaManager() override;
    const char* TypeName() const override { return "LuaManager"; }

    static inline engine::Ref<LuaManager> Instance;
    // The shell's classes are bound into a new state through Wiring::bindShell (bind::BindAll:
    // the binding tables sit above every subsystem, this manager included). After a restart
    // disposed the old state, Wiring::resetShell forgets what the scripts made through the
    // other subsystems that outlives their scene objects (panel tables, timers, tweens, pooled
    // effects, music, network callbacks). Wiring::stateOpened and stateClosing see each state
    // made and closed (the script debugger's).
    // Debug mode's edit loop: restart the scripts when a watched file changes.
    static inline bool watch = false;
    lua_State* Lua() const;
    // A full collection of the scripts' state (none without one).
    void CollectGarbage();
    engine::Component* loop() const { return loop_.get(); }
    // The module loader: its folders (debug mode) and bundles (normal mode).
    const lua::Loader& loader() const { return *loader_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void LuaPayCallBack(const std::string& msg);
    void LuaLoginCallBack(const std::string& msg);
    void LuaLogoutCallBack();
    void LuaOnApplicationQuitCallBack();
    void LuaOnApplicationFocus(bool focus);
    // "appPauseCallBack"(pause) when the scripts define it; no miss is logged otherwise.
    void LuaOnApplicationPause(bool pause);

    // The start-up steps, in the order they run.
    void LoadLuaBundles();
    engine::Task LoadBundles();
    engine::Task CoLoadBundle(std::string name, std::string path);
    engine::Task LoadFinished();
    void Init();
    void OpenCJson();
    void Bind();
    void StartMain();
    void StartLooper();
    // Stops the looper and disposes of the state (a restart, the destroy step).
    void CloseState();
    // Quit steps of the scripts, then everything they made goes (every scene object and
    // component that was not there before the scripts first ran, and through resetShell the
    // subsystems' tables), a new state, "main" again. On failure the error is logged and
    // shown, and the old state is gone: the next change tries again. A restart that starts
    // the scripts clears the start-up failure an earlier one recorded.
    void Restart(const std::string& why);

private:
    // True when the scripts started.
    bool InitOrReport();
    void RememberBootObjects();
    void DestroyScriptObjects();
    template <typename... Args>
    void Forward(const char* function, Args... args);

    std::shared_ptr<lua::Loader> loader_;
    void StartWatching();
    void ShowScriptError(const std::string& line);

    std::unique_ptr<lua::State> _lua;
    engine::Ref<engine::Component> loop_;
    engine::Ref<engine::Component> watcher_;
    // Instance ids of the scene objects and components there before the scripts first ran
    // (ids are never reused, so a later object cannot pass for one of them).
    std::unordered_set<uint64_t> bootObjects_;
};
