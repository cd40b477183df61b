#pragma once
// One-button tip dialog. Stand-in until the tip template is built: logs the message.

#include <functional>
#include <string>

#include "engine/core/Component.h"

class UITip : public engine::Component {
public:
    const char* TypeName() const override { return "UITip"; }
    static inline engine::Ref<UITip> _ins;
    static UITip* Ins() { return _ins ? _ins.get() : nullptr; }
    static inline std::function<void()> btnAction;

    static void Show(const std::string& desc, const std::string& btnDesc,
                     std::function<void()> action);
    std::string desc, btnDesc;
};
