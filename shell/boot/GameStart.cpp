/*
 * Brings the game up in stages and passes platform events on to the scripts. Awake sets up the
 * device, the progress panel and the services; Start then runs a chain of callbacks: hot update,
 * OnContentReady, manifest, OnManifestReady, and last LuaManager, which runs the scripts. Debug
 * mode skips the chain and adds LuaManager at once. The event handlers test LuaManager::Instance
 * first, so an event that comes before the scripts are up is dropped, not queued.
 */
#include "shell/boot/GameStart.h"

#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/AppUtil.h"
#include "shell/env/FileHelper.h"
#include "shell/net/NetManager.h"
#include "shell/platform/AudioUtil.h"
#include "shell/platform/Extension.h"
#include "shell/platform/SDKCallback.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Boot};
}  // namespace

// The native answers reach the scripts through the script runtime manager, once it exists.
Wiring::NativeAnswers GameStart::ScriptReceiver() {
    // Each lambda looks up LuaManager::Instance when it is called, not when the table is filled.
    // The table can therefore be handed out before the manager exists and stays usable after
    // ReleaseServices has reset the handle.
    Wiring::NativeAnswers r;
    r.login = [](const std::string& t) {
        if (LuaManager::Instance) LuaManager::Instance->LuaLoginCallBack(t);
    };
    r.logout = [] {
        if (LuaManager::Instance) LuaManager::Instance->LuaLogoutCallBack();
    };
    r.pay = [](const std::string& t) {
        if (LuaManager::Instance) LuaManager::Instance->LuaPayCallBack(t);
    };
    r.quit = [] {
        if (LuaManager::Instance) LuaManager::Instance->LuaOnApplicationQuitCallBack();
    };
    return r;
}

// Sets just the boot's own entries and leaves the rest of the table as it was.
void GameStart::Wire(Wiring& w) {
    w.webUrl = [] { return HotUpdate::WebUrl(); };
    w.unloadUnusedAssets = [] { engine::Resources::UnloadUnusedAssets(); };
    w.luaFullGc = [] {
        if (LuaManager::Instance) LuaManager::Instance->CollectGarbage();
    };
    w.nativeAnswers = ScriptReceiver();
}

void GameStart::ReleaseServices() {
    // Reverse order of creation: the scripts (which hold Lua bundles) before the caches of
    // loaded assets, the caches before the bundles they came from, the start-up dialogs last.
    LuaManager::Instance.reset();
    FileHelper::Instance.reset();
    ResourceManager::Instance.reset();
    SDKCallback::Instance.reset();
    AudioUtil::Reset();
    ResManager::_ins.reset();
    Extension::instance.reset();
    AssetbundleManager::Ins.reset();
    HotUpdate::Instance.reset();
    UITip::_ins.reset();
    UIProgressPanel::_ins.reset();
}

void GameStart::Awake() {
    engine::Screen::sleepTimeout = engine::Screen::NeverSleep;
    engine::Application::targetFrameRate = 60;
    UIProgressPanel::Show();
    if (UIProgressPanel* panel = UIProgressPanel::Ins())
        panel->SetProgress("Start checking the version");
    // Debug mode has neither the update nor the bundle manager, which is why Start must return
    // early there before it reaches HotUpdate::Instance.
    if (!AppConst::DebugMode) {
        if (!GetComponent<HotUpdate>()) AddComponent<HotUpdate>();
        // The handler is attached here, before OnContentReady calls Init, so that a manifest
        // failure finds it in place.
        AddComponent<AssetbundleManager>()->onFailure = [](const std::string& message) {
            // New content whose manifest fails is rolled back at the next launch.
            if (AssetbundleManager::Ins)
                HotUpdate::FailScriptTrial(AssetbundleManager::Ins->manifestError);
            UITip::Show(message, "OK", nullptr);
        };
    }
    AddComponent<SDKCallback>();
    kLog.Info(" current version :{}", engine::Application::version);
}

void GameStart::Start() {
    ResourceManager::Instance = AddComponent<ResourceManager>();
    FileHelper::Instance = AddComponent<FileHelper>();
    if (AppConst::DebugMode) {
        // Cleared before LuaManager is added, so on this path the manager does not start with
        // bundle mode still on.
        AppConst::LuaBundleMode = false;
        AddComponent<LuaManager>();
        return;
    }
    // The callbacks of this chain capture a plain this pointer, so the component has to live until
    // the update and the manifest load have finished.
    HotUpdate::Instance->CheckHotUpdate([this] { OnContentReady(); });
}

void GameStart::OnContentReady() {
    // The trial of new content covers all of its start: manifest, Lua bundles, "main".
    HotUpdate::BeginScriptTrial();
    AssetbundleManager::Ins->Init([this] { OnManifestReady(); });
}

void GameStart::OnManifestReady() { AddComponent<LuaManager>(); }

// Runs every frame whatever stage the start-up has reached, so the network is pumped before the
// scripts exist too.
void GameStart::Update() { Game::NetManager::Instance()->Update(); }

void GameStart::OnApplicationFocus(bool focus) {
    if (LuaManager::Instance) LuaManager::Instance->LuaOnApplicationFocus(focus);
}

// Like focus: dropped before the script runtime manager exists.
void GameStart::OnApplicationPause(bool pause) {
    if (LuaManager::Instance) LuaManager::Instance->LuaOnApplicationPause(pause);
}

void GameStart::PayCallBack(const std::string& msg) {
    if (LuaManager::Instance) LuaManager::Instance->LuaPayCallBack(msg);
}

std::span<const engine::Component::MessageEntry> GameStart::Messages() const {
    // Static because the returned span only points at the table. The cast in the entry is
    // unchecked, so the table must be used with a GameStart component.
    static const MessageEntry kTable[] = {
        {"PayCallBack",
         [](Component& c, const std::string& t) { static_cast<GameStart&>(c).PayCallBack(t); }},
    };
    return kTable;
}
