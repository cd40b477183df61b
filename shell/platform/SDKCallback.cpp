/*
 * Passes the native side's login, logout and payment answers to the handlers set in Wiring. An
 * answer arrives as an engine message, is matched by name in the table of Messages, and ends at
 * its handler, or is dropped when that handler is empty.
 */
#include "shell/platform/SDKCallback.h"

#include "shell/env/Wiring.h"
#include "shell/platform/SDKCommon.h"

namespace {
// Fetched on each use instead of being kept, so a handler installed after this component was
// created still gets its answers.
const Wiring::NativeAnswers& Answers() { return Wiring::Get().nativeAnswers; }
}  // namespace

void SDKCallback::LoginCallback(const std::string& text) {
    if (Answers().login) Answers().login(text);
}

void SDKCallback::LogoutCallback() {
    if (Answers().logout) Answers().logout();
}

void SDKCallback::PayResultCallback(const std::string& text) {
    if (Answers().pay) Answers().pay(text);
}

void SDKCallback::OnApplicationQuit() {
    // A failing quit script must not keep the SDK from being released.
    try {
        if (Answers().quit) Answers().quit();
    } catch (...) {
        SDKCommon::Release();
        throw;
    }
    SDKCommon::Release();
}

std::span<const engine::Component::MessageEntry> SDKCallback::Messages() const {
    // Static because the returned span only points at the table.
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
