#pragma once
// A check box or radio button: a click flips `value`. Toggles with the same non-zero `group`,
// anywhere in the scene, act as one choice: turning one on turns the others off, and a click on
// the one that is on leaves it on unless `optionCanBeNone`.
// `activeSprite` (a widget, usually a check mark) shows while on, by its alpha. `onChange` runs
// on every change of value, with UIToggle::current set to the toggle.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/object/Object.h"
#include "engine/ui/UIEventListener.h"

namespace engine {

class UIWidget;

class UIToggle : public Component, public UIEventReceiver {
public:
    const char* TypeName() const override { return "UIToggle"; }
    UIToggle();
    ~UIToggle() override;

    int group = 0;
    bool optionCanBeNone = false;
    bool startsActive = false;
    Ref<UIWidget> activeSprite;
    std::vector<std::function<void()>> onChange;

    bool value() const { return value_; }
    // Sets the value (group rules apply); `notify` runs onChange when it changed.
    void Set(bool on, bool notify = true);
    // The toggle of `group` that is on, or null.
    static UIToggle* GetActiveToggle(int group);

    void Awake() override;
    void OnClick() override;

    static inline UIToggle* current = nullptr;
    static inline std::vector<UIToggle*>& list = *new std::vector<UIToggle*>();

private:
    void Show();
    bool value_ = false;
};

}  // namespace engine
