#pragma once
// The boot component: device settings, progress panel, service components, the start-up chain
// (hot update, manifest, scripts), the per-frame network pump and the platform events (payment
// result, focus, pause).

#include <string>

#include "engine/core/Component.h"
#include "shell/env/Wiring.h"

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

    // The native answers' way to the scripts.
    static Wiring::NativeAnswers ScriptReceiver();
    // The boot's part of the wiring table, which the launcher fills: the content URL (the
    // update's), unused assets unloaded, the scripts' full collection and the native answers.
    static void Wire(Wiring& w);
    // Drops the static handles of the objects the boot brought up, newest first, once the
    // scene has destroyed them. Left to the static destructors, which run in no stated order,
    // a handle could outlive what its object still refers to (the table of loaded bundles).
    static void ReleaseServices();

private:
    void OnContentReady();
    void OnManifestReady();
};
