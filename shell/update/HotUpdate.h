#pragma once
// Hot-update controller. Stand-in: reports the content as current on the next frame.

#include <functional>
#include <string>

#include "engine/core/Component.h"

class HotUpdate : public engine::Component {
public:
    const char* TypeName() const override { return "HotUpdate"; }
    static inline engine::Ref<HotUpdate> Instance;
    static inline std::string osDir = "Android";

    void Awake() override { Instance = this; }
    void CheckHotUpdate(std::function<void()> callback);
    std::function<void()> updateCallback;
};
