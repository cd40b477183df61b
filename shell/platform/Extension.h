#pragma once
// Channel codes, the agent code of the remote data folders, and a few phone services of the
// native side (recharge page, URLs, clipboard, chat group, device identity).

#include <string>

#include "engine/core/Component.h"

class Extension : public engine::Component {
public:
    const char* TypeName() const override { return "Extension"; }

    static inline const std::string QX = "QX";
    static inline const std::string MORVEL = "morvel";
    static inline const std::string Tessaly = "tessaly";
    static inline std::string AGENT_CODE = QX;
    static inline bool isLoadExAssect = true;
    static inline engine::Ref<Extension> instance;

    void Start() override { instance = this; }

    void gotoRecharge();
    void openUrl(const std::string& url);
    // The group key is the setting "chat.group_key" (a secret: never logged).
    void joinQQGroup();
    void copyTextToClipboard(const std::string& str);
    void pay(const std::string& info) {}
    // "imei_" + the native identifier, "u_a1_" + the platform identifier when the native side
    // has none, "u_a2_" + the platform identifier when asking it failed (never throws).
    std::string getAndroidDeviceId();
    std::string getDeviceId();
    std::string getIOSDeviceId();
};
