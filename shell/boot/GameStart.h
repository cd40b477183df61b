#pragma once
// The boot component: device settings, progress panel, service components, the start-up chain
// (hot update, manifest, scripts), the per-frame network pump and the platform events (payment
// result, focus, pause).

#include <string>

#include "engine/core/Component.h"

class GameStart : public engine::Component {
public:
    const char* TypeName() const override { return "GameStart"; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnApplicationPause(bool pause) override;
    void OnApplicationQuit() override {}

    void PayCallBack(const std::string& msg);
    std::span<const MessageEntry> Messages() const override;

private:
    void OnContentReady();
    void OnManifestReady();
};
