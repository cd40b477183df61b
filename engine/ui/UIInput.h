#pragma once
// A text field: `value` shown by its label (or `defaultText` while empty; a password field shows
// one "*" per character). Selected by a click on its collider; typed text goes to the selected
// field, filtered by `validation` and cut at `characterLimit`; Return submits. While selected it
// draws a blinking caret after the text and, after SelectAll(), a highlight over the text that
// the next key replaces. onChange runs whenever the value changes, onSubmit on submit;
// UIInput::current is the field reporting.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/object/Object.h"

namespace engine {

class GameObject;
class UILabel;

class UIInput : public Component {
public:
    const char* TypeName() const override { return "UIInput"; }
    using Callback = std::function<void()>;
    enum class InputType { Standard, Password };
    // Integer: digits with one leading '-'; Float: also one '.'; Alphanumeric: ASCII letters
    // and digits. Characters that break the rule are dropped as they are typed.
    enum class Validation { None, Integer, Float, Alphanumeric };

    const std::string& value() const { return value_; }
    // Applies the character limit; runs onChange when the value changed.
    void setValue(std::string v);
    UILabel* label = nullptr;  // shows the value; found among the children when not set
    std::string defaultText;   // shown while the value is empty
    int characterLimit = 0;    // 0: no limit (counted in characters, not bytes)
    InputType inputType = InputType::Standard;
    Validation validation = Validation::None;
    Color caretColor{1, 1, 1, 0.8f};
    Color selectionColor{1, 0.87f, 0.4f, 0.5f};
    std::vector<Callback> onChange;
    std::vector<Callback> onSubmit;

    bool isSelected() const { return selection == this; }
    void setSelected(bool on);
    // Typing into the field (what the platform's text events do).
    void Insert(const std::string& text);
    void Backspace();
    void Submit();
    // Selects the whole value: the highlight shows and the next key replaces it.
    void SelectAll();
    bool allSelected() const { return allSelected_ && !value_.empty(); }
    // What the label shows: the value (masked for passwords), or the default text when empty.
    std::string shownText() const;
    // Puts shownText() on the label now (it also follows by itself at the end of each frame).
    void UpdateLabel();

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    ~UIInput() override;

    static inline UIInput* current = nullptr;
    static inline UIInput* selection = nullptr;

private:
    static void Run(std::vector<Callback>& list, UIInput* self);
    // Keeps the caret and highlight widgets (children of the label) where the text ends.
    void UpdateMarks();
    std::string value_;
    bool allSelected_ = false;
    Ref<GameObject> caret_;
    Ref<GameObject> highlight_;
};

}  // namespace engine
