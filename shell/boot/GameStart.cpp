#include "shell/boot/GameStart.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/asset/Resources.h"
#include "engine/lua/LuaValue.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/ResourceManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/AppUtil.h"
#include "shell/env/FileHelper.h"
#include "shell/net/NetManager.h"
#include "shell/platform/SDKCallback.h"
#include "shell/script/LuaManager.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"

void GameStart::Awake() {
    AppConst::webUrlProvider = [] { return HotUpdate::WebUrl(); };
    AppUtil::unloadUnusedAssets = [] { engine::Resources::UnloadUnusedAssets(); };
    AppUtil::luaFullGc = [] {
        if (LuaManager::Instance && LuaManager::Instance->Lua())
            lua_gc(LuaManager::Instance->Lua(), LUA_GCCOLLECT, 0);
    };
    engine::Screen::sleepTimeout = engine::Screen::NeverSleep;
    engine::Application::targetFrameRate = 60;
    UIProgressPanel::Show();
    if (UIProgressPanel* panel = UIProgressPanel::Ins()) panel->SetProgress("Start checking the version");
    if (!AppConst::DebugMode) {
        if (!GetComponent<HotUpdate>()) AddComponent<HotUpdate>();
        AddComponent<AssetbundleManager>();
    }
    AddComponent<SDKCallback>();
    engine::Log::Info(" current version :" + engine::Application::version);
}

void GameStart::Start() {
    ResourceManager::Instance = AddComponent<ResourceManager>();
    FileHelper::Instance = AddComponent<FileHelper>();
    if (AppConst::DebugMode) {
        AppConst::LuaBundleMode = false;
        AddComponent<LuaManager>();
        return;
    }
    HotUpdate::Instance->CheckHotUpdate([this] { OnContentReady(); });
}

void GameStart::OnContentReady() {
    AssetbundleManager::Ins->Init([this] { OnManifestReady(); });
}

void GameStart::OnManifestReady() { AddComponent<LuaManager>(); }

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
    static const MessageEntry kTable[] = {
        {"PayCallBack", [](Component& c, const std::string& t) {
             static_cast<GameStart&>(c).PayCallBack(t);
         }},
    };
    return kTable;
}
