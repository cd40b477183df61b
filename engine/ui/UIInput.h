#pragma once
// A text field: `value` shown by its label (or the default text while empty). Selected by a
// click on its collider; typed text goes to the selected field; Return submits. onChange runs
// whenever the value changes, onSubmit on submit; UIInput::current is the field reporting.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class UILabel;

class UIInput : public Component {
public:
    const char* TypeName() const override { return "UIInput"; }
    using Callback = std::function<void()>;

    const std::string& value() const { return value_; }
    // Applies the character limit; runs onChange when the value changed.
    void setValue(std::string v);
    UILabel* label = nullptr;     // shows the value; found among the children when not set
    std::string defaultText;      // shown while the value is empty
    int characterLimit = 0;       // 0: no limit (counted in characters, not bytes)
    std::vector<Callback> onChange;
    std::vector<Callback> onSubmit;

    bool isSelected() const { return selection == this; }
    void setSelected(bool on);
    // Typing into the field (what the platform's text events do).
    void Insert(const std::string& text);
    void Backspace();
    void Submit();
    void UpdateLabel();

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~UIInput() override;

    static inline UIInput* current = nullptr;
    static inline UIInput* selection = nullptr;

private:
    static void Run(std::vector<Callback>& list, UIInput* self);
    std::string value_;
};

}  // namespace engine
