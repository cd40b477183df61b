#include "shell/script/LuaManager.h"

#include <algorithm>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/Download.h"
#include "engine/io/FileUrl.h"
#include "engine/lua/Loader.h"
#include "engine/lua/Looper.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/State.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/DevContent.h"
#include "shell/assets/LuaBundleSource.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Settings.h"
#include "shell/env/StartupStatus.h"
#include "shell/env/Wiring.h"
#include "shell/script/ScriptWatcher.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

using engine::Log;

namespace {

std::string ReplaceAll(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// File name without folder and extension: "a/lua_ui.pakka3d" -> "lua_ui".
std::string BundleKeyOf(const std::string& name) {
    // The dot is searched only after the last slash, so a dot in a folder name cannot cut the key.
    // Only the last extension goes: "a/x.y.z" gives "x.y".
    size_t slash = name.find_last_of('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

// The loader is made here, not with the state, because bundles are added to it before any state
// exists and it is reused after a restart.
LuaManager::LuaManager() : loader_(std::make_shared<lua::Loader>()) {}
LuaManager::~LuaManager() = default;

// Null until Init has created the state, and again once OnDestroy or Restart has disposed of it.
lua_State* LuaManager::Lua() const { return _lua ? _lua->L() : nullptr; }

void LuaManager::Awake() { Instance = this; }

void LuaManager::Start() {
    RememberBootObjects();
    if (AppConst::LuaBundleMode) {
        LoadLuaBundles();
    } else {
        InitOrReport();
    }
    if (watch) StartWatching();
}

void LuaManager::CollectGarbage() {
    if (lua_State* L = Lua()) lua_gc(L, LUA_GCCOLLECT, 0);
}

void LuaManager::StartWatching() {
    std::vector<std::string> folders = loader_->SearchPaths();
    for (const auto& f : DevContent::Folders()) folders.push_back(f);
    auto* w = gameObject()->AddComponent<ScriptWatcher>();
    w->Watch(folders);
    w->onChange = [this](const std::vector<std::string>& changed) {
        std::string list;
        // Names at most eight files: with 11 changed, the text lists eight and ends in " and 3
        // more".
        for (size_t i = 0; i < changed.size() && i < 8; ++i) list += (i ? ", " : "") + changed[i];
        if (changed.size() > 8) list += " and " + std::to_string(changed.size() - 8) + " more";
        Restart("changed " + list);
    };
    watcher_ = w;
}

void LuaManager::ShowScriptError(const std::string& line) {
    // The message without its traceback, on one line; the log has the rest.
    std::string shown = line.substr(0, line.find("\nstack traceback:"));
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    if (!watch) {
        // Nothing follows: the button quits, as every start-up tip's does.
        UITip::Show(shown, "OK", nullptr);
        return;
    }
    // Under --watch the button only closes the tip; the next change retries.
    UITip::Show(shown, "OK", [] {
        if (UITip* tip = UITip::Ins()) engine::Destroy(tip->gameObject());
    });
}

namespace {
void RememberTree(engine::GameObject* go, std::unordered_set<uint64_t>& ids) {
    ids.insert(go->instanceId());
    for (const auto& c : go->components()) ids.insert(c->instanceId());
    engine::Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) RememberTree(t->GetChild(i)->gameObject(), ids);
}
}  // namespace

void LuaManager::RememberBootObjects() {
    bootObjects_.clear();
    if (engine::Scene* scene = engine::Scene::Current())
        for (engine::GameObject* root : scene->roots()) RememberTree(root, bootObjects_);
}

void LuaManager::DestroyScriptObjects() {
    engine::Scene* scene = engine::Scene::Current();
    if (!scene) return;
    // Collected first, destroyed after: destroying changes the trees being walked.
    std::vector<engine::Ref<engine::Object>> doomed;
    std::vector<engine::GameObject*> walk(scene->roots().begin(), scene->roots().end());
    while (!walk.empty()) {
        engine::GameObject* go = walk.back();
        walk.pop_back();
        if (!bootObjects_.count(go->instanceId())) {
            doomed.emplace_back(go);  // its children and components go with it
            continue;
        }
        for (const auto& c : go->components())
            if (!bootObjects_.count(c->instanceId()) && c.get() != watcher_.get())
                doomed.emplace_back(c.get());
        engine::Transform* t = go->transform();
        for (int i = 0; i < t->childCount(); ++i) walk.push_back(t->GetChild(i)->gameObject());
    }
    for (auto& obj : doomed)
        if (!obj->destroyed()) engine::DestroyImmediate(obj.get());
}

void LuaManager::Restart(const std::string& why) {
    kLog.Info("watch: {}: restarting the scripts", why);
    try {
        LuaOnApplicationQuitCallBack();
    } catch (const std::exception& e) {
        // The old scripts' last word; the restart goes on.
        kLog.Error("appQuitCallBack failed: {}", e.what());
    }
    CloseState();
    // What the old scripts built goes with them (their state is gone, so their destroy steps
    // reach no Lua); the boot's objects stay.
    DestroyScriptObjects();
    if (UITip* tip = UITip::Ins()) engine::DestroyImmediate(tip->gameObject());
    if (const auto& reset = Wiring::Get().resetShell) reset();
    DevContent::Reset();
    ResManager::Ins()->ClearAllCacheAsset();
    // The failure being replaced is the only one a debug launch can record.
    if (InitOrReport()) StartupStatus::Reset();
}

bool LuaManager::InitOrReport() {
    try {
        Init();
        return true;
    } catch (const std::exception& e) {
        // The launch stays where it is; the error is the start-up's last word.
        std::string line = std::string("LuaManager.Init failed: ") + e.what();
        kLog.Error(line);
        HotUpdate::FailScriptTrial(line);
        if (!watch) StartupStatus::Fail(line);
        if (AppConst::DebugMode) {
            // Debug mode checks no version: the launch stays on the progress panel, without
            // its start-up text, under the error's tip.
            if (UIProgressPanel* panel = UIProgressPanel::Ins()) panel->SetProgress("");
            ShowScriptError(line);
        }
        // Not the end of the launch under --watch: the edit loop waits for the next change.
        if (watch) kLog.Info("watch: waiting for the next change");
        return false;
    }
}

void LuaManager::LoadLuaBundles() {
    loader_->SetBundleMode(true);
    // The coroutine continues over later frames, so Start returns before Init has run in this
    // mode.
    StartCoroutine(LoadBundles(), "LuaManager.LoadBundles");
}

engine::Task LuaManager::LoadBundles() {
    if (UIProgressPanel* panel = UIProgressPanel::Ins()) panel->SetProgress("Entering the game");
    std::string persistent = ReplaceAll(engine::Application::persistentDataPath, '\\', '/');
    std::vector<std::string> names;
    if (AssetbundleManager::Ins && AssetbundleManager::Ins->manifest)
        names = AssetbundleManager::Ins->manifest->GetAllAssetBundles();
    for (const std::string& name : names) {
        // The test covers the whole name, folder included: "lua/ui.x" passes, "ui/lua.x" is
        // skipped.
        if (name.size() < 3 || name.compare(0, 3, "lua") != 0) continue;
        std::string url = engine::io::FileUrl(persistent + "/" + LuaConst::osDir + "/" + name);
        // Bundles load one after another; a failed one is logged in CoLoadBundle and the loop goes
        // on to the next.
        co_await CoLoadBundle(BundleKeyOf(name), url);
    }
    co_await LoadFinished();
}

engine::Task LuaManager::CoLoadBundle(std::string name, std::string path) {
    auto www = engine::Download::Get(path);
    co_await www;
    if (!www->error().empty()) {
        kLog.Error("Read {} failed: {}", path, www->error());
    } else {
        std::string error;
        std::shared_ptr<lua::ScriptBundle> bundle = LoadScriptBundle(www->bytes(), error, name);
        if (bundle) {
            loader_->AddBundle(name, std::move(bundle));
            co_return;
        }
        kLog.Error("Read {} failed: {}", path, error);
        HotUpdate::FailScriptTrial("Read " + path + " failed: " + error);
        co_return;
    }
    HotUpdate::FailScriptTrial("Read " + path + " failed: " + www->error());
}

engine::Task LuaManager::LoadFinished() {
    co_await engine::NextFrame{};
    if (HotUpdate::ScriptTrialFailed()) {
        // New content that did not load is not started: the previous content comes back at
        // the next launch.
        kLog.Error("the updated content's Lua bundles did not load; not starting it");
        UITip::Show("Update exception, please exit the game and reenter", "OK",
                    [] { engine::Application::Quit(); });
        co_return;
    }
    InitOrReport();
}

void LuaManager::Init() {
    if (!loader_->BundleMode()) {
        std::vector<std::string> folders{LuaConst::luaResDir,
                                         engine::Application::persistentDataPath + "/Android/Lua"};
        std::stringstream dev(Settings::GetString("lua.dev_dirs"));
        for (std::string dir; std::getline(dev, dir, ':');)
            if (!dir.empty()) folders.push_back(dir);
        for (const auto& f : folders) {
            const auto& have = loader_->SearchPaths();
            if (std::find(have.begin(), have.end(), f) == have.end()) loader_->AddSearchPath(f);
        }
    }
    loader_->SetTrustBytecode(Settings::GetBool("content.trust_bytecode"));
    if (loader_->TrustBytecode())
        kLog.Warning(
            "content.trust_bytecode is on: precompiled chunks from content load unchecked");
    _lua = lua::State::Create(loader_);
    if (const auto& opened = Wiring::Get().stateOpened) opened(_lua->L());
    OpenCJson();
    lua_settop(_lua->L(), 0);
    _lua->Start();
    Bind();
    StartMain();
    StartLooper();
    if (UIProgressPanel* panel = UIProgressPanel::Ins()) panel->Close();
}

void LuaManager::OpenCJson() { _lua->OpenCJson(); }

void LuaManager::Bind() {
    const auto& bind = Wiring::Get().bindShell;
    if (!bind) return;
    // Everything the binding makes stays reachable: no collector steps while it runs.
    lua_State* L = _lua->L();
    lua_gc(L, LUA_GCSTOP, 0);
    struct Restart {
        lua_State* L;
        ~Restart() { lua_gc(L, LUA_GCRESTART, 0); }
    } restart{L};
    bind(L);
}

void LuaManager::StartMain() {
    // Until "main" returns, newly updated content is on trial (begun before the manifest
    // loaded; here only when the boot did not): a raise rolls it back at the next launch.
    HotUpdate::BeginScriptTrial();
    _lua->Require("StartUp");
    // Looked up only after "StartUp" has loaded, since that script is expected to define the
    // global.
    lua::Function main = _lua->GetFunction("main", true);
    if (!main) throw lua::Error("global function main not found");
    main.Call();
    // Reached only when "main" returned; an exception above skips it and leaves the trial open.
    HotUpdate::EndScriptTrial();
}

void LuaManager::StartLooper() {
    auto* looper = gameObject()->AddComponent<lua::LuaLooper>();
    // The looper gets a raw pointer while _lua keeps ownership, so each teardown destroys the
    // looper before the state.
    looper->SetState(_lua.get());
    loop_ = looper;
}

void LuaManager::OnDestroy() {
    bootObjects_.clear();
    if (watcher_) {
        engine::DestroyImmediate(watcher_.get());
        watcher_.reset();
    }
    CloseState();
}

void LuaManager::CloseState() {
    // The looper first: it steps the state every frame.
    if (loop_) {
        engine::DestroyImmediate(loop_.get());
        loop_.reset();
    }
    if (_lua) {
        if (const auto& closing = Wiring::Get().stateClosing) closing(_lua->L());
        _lua->Dispose();
        _lua.reset();
    }
}

// Looks the global up on each call, so a callback the scripts define or replace later is picked
// up. The event is dropped, not queued, when there is no live state or no such function.
template <typename... Args>
void LuaManager::Forward(const char* function, Args... args) {
    if (!_lua || _lua->disposed()) return;
    lua::Function f = _lua->GetFunction(function, true);
    if (!f) return;
    f.Call(args...);
}

void LuaManager::LuaPayCallBack(const std::string& msg) { Forward("payCallBack", msg); }
void LuaManager::LuaLoginCallBack(const std::string& msg) { Forward("loginCallBack", msg); }
void LuaManager::LuaLogoutCallBack() { Forward("logoutCallBack"); }
void LuaManager::LuaOnApplicationQuitCallBack() { Forward("appQuitCallBack"); }
void LuaManager::LuaOnApplicationFocus(bool focus) { Forward("appFocusCallBack", focus); }

void LuaManager::LuaOnApplicationPause(bool pause) {
    // Optional for the scripts: looked up without a miss line.
    if (!_lua || _lua->disposed()) return;
    lua::Function f = _lua->GetFunction("appPauseCallBack", false);
    if (f) f.Call(pause);
}
