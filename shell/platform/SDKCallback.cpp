#include "shell/platform/SDKCallback.h"

#include "shell/platform/SDKCommon.h"
#include "shell/script/LuaManager.h"

void SDKCallback::LoginCallback(const std::string& text) {
    if (LuaManager::Instance) LuaManager::Instance->LuaLoginCallBack(text);
}

void SDKCallback::LogoutCallback() {
    if (LuaManager::Instance) LuaManager::Instance->LuaLogoutCallBack();
}

void SDKCallback::PayResultCallback(const std::string& text) {
    if (LuaManager::Instance) LuaManager::Instance->LuaPayCallBack(text);
}

void SDKCallback::OnApplicationQuit() {
    // A failing quit script must not keep the SDK from being released.
    try {
        if (LuaManager::Instance) LuaManager::Instance->LuaOnApplicationQuitCallBack();
    } catch (...) {
        SDKCommon::Release();
        throw;
    }
    SDKCommon::Release();
}

std::span<const engine::Component::MessageEntry> SDKCallback::Messages() const {
    static const MessageEntry kTable[] = {
        {"LoginCallback",
         [](Component& c, const std::string& t) { static_cast<SDKCallback&>(c).LoginCallback(t); }},
        {"LogoutCallback",
         [](Component& c, const std::string&) { static_cast<SDKCallback&>(c).LogoutCallback(); }},
        {"PayResultCallback",
         [](Component& c, const std::string& t) { static_cast<SDKCallback&>(c).PayResultCallback(t); }},
    };
    return kTable;
}
