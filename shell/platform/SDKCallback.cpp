/*
 * Hands native answers to whichever script receivers are set, and runs the quit sequence. Messages
 * maps each engine message name to the method that handles it.
 */
#include "shell/platform/SDKCallback.h"

#include "shell/platform/SDKCommon.h"

void SDKCallback::LoginCallback(const std::string& text) {
    if (scripts.login) scripts.login(text);
}

void SDKCallback::LogoutCallback() {
    if (scripts.logout) scripts.logout();
}

void SDKCallback::PayResultCallback(const std::string& text) {
    if (scripts.pay) scripts.pay(text);
}

void SDKCallback::OnApplicationQuit() {
    // A failing quit script must not keep the SDK from being released.
    try {
        if (scripts.quit) scripts.quit();
    } catch (...) {
        // Both paths release exactly once, and the script's error goes on to the caller
        // afterwards.
        SDKCommon::Release();
        throw;
    }
    SDKCommon::Release();
}

// The table is static because the span only points at it and must outlive this call. A message
// without text ignores its argument.
std::span<const engine::Component::MessageEntry> SDKCallback::Messages() const {
    static const MessageEntry kTable[] = {
        {"LoginCallback",
         [](Component& c, const std::string& t) { static_cast<SDKCallback&>(c).LoginCallback(t); }},
        {"LogoutCallback",
         [](Component& c, const std::string&) { static_cast<SDKCallback&>(c).LogoutCallback(); }},
        {"PayResultCallback",
         [](Component& c, const std::string& t) {
             static_cast<SDKCallback&>(c).PayResultCallback(t);
         }},
    };
    return kTable;
}
