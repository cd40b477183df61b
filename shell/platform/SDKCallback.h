#pragma once
// Receiver of the native platform's answers. Stand-in: the component only.

#include "engine/core/Component.h"

class SDKCallback : public engine::Component {
public:
    const char* TypeName() const override { return "SDKCallback"; }
    static inline engine::Ref<SDKCallback> Instance;
    void Awake() override { Instance = this; }
};
