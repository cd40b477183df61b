#pragma once
// One-button tip dialog for conditions that end the launch. The button runs the shown
// action, or, without one, closes the tip and quits.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

class UITip : public engine::Component {
public:
    const char* TypeName() const override { return "UITip"; }
    static inline engine::Ref<UITip> _ins;
    static UITip* Ins() { return _ins ? _ins.get() : nullptr; }
    static inline std::function<void()> btnAction;

    // Instantiates the packaged "tip" template; null falls back to the built-in "Tip".
    using TemplateLoader = std::function<engine::Ref<engine::GameObject>(const std::string& bundle,
                                                                         const std::string& builtin)>;
    static inline TemplateLoader templateLoader;

    static void Show(const std::string& desc, const std::string& btnDesc,
                     std::function<void()> action);
    void Awake() override;
    void OnDestroy() override;
    // The button "btnOk".
    void OnClick();

    // What the labels "Label" and "btnOk/label" show; the built-in template's own texts.
    std::string desc = "A new version is available, please install it";
    std::string btnDesc = "OK";
    engine::GameObject* btnOk = nullptr;

    static engine::Ref<engine::GameObject> BuildBuiltinTemplate();
};
