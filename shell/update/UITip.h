#pragma once
// One-button tip dialog for conditions that end the launch. The button runs the shown
// action, or, without one, closes the tip and quits. Built from the packaged "tip" template,
// else the built-in "Tip".

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class UILabel;
}

class UITip : public engine::Component {
public:
    const char* TypeName() const override { return "UITip"; }
    static inline engine::Ref<UITip> _ins;
    static UITip* Ins() { return _ins ? _ins.get() : nullptr; }
    // What the button runs; empty: close and quit.
    std::function<void()> btnAction;

    static void Show(const std::string& desc, const std::string& btnDesc,
                     std::function<void()> action);
    void Awake() override;
    void OnDestroy() override;
    // The click handler of "btnOk".
    void OnClick();

    engine::UILabel* label() const;        // "Label"
    engine::UILabel* buttonLabel() const;  // "btnOk/label"
    engine::GameObject* btnOk = nullptr;

    static engine::Ref<engine::GameObject> BuildFallback();
};
