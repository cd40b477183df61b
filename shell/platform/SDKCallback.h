#pragma once
// Receiver of the native side's answers on the boot object: engine messages "LoginCallback",
// "LogoutCallback" and "PayResultCallback", forwarded to the scripts once the script runtime
// exists (dropped before). At quit it tells the scripts first, then releases the SDK.
// The script host sits above this library: the answers go through Wiring::nativeAnswers.

#include <functional>
#include <span>
#include <string>

#include "engine/core/Component.h"

class SDKCallback : public engine::Component {
public:
    const char* TypeName() const override { return "SDKCallback"; }
    static inline engine::Ref<SDKCallback> Instance;
    void Awake() override { Instance = this; }
    void Start() override {}
    void OnApplicationQuit() override;

    void LoginCallback(const std::string& text);
    void LogoutCallback();
    void PayResultCallback(const std::string& text);

    std::span<const MessageEntry> Messages() const override;
};
