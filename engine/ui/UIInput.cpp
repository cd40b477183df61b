/*
 * Keeps the text of an input field, filters what is inserted and mirrors it in a label with a
 * caret and a highlight. Insert and Backspace build a new string and pass it to setValue, which
 * cuts it to the limit, refreshes the label and runs onChange. LateUpdate brings the label and
 * marks up to date again. Two static pointers are shared by all fields: selection is the selected
 * one and current the one whose callbacks are running, so a field clears both when it goes.
 */
#include "engine/ui/UIInput.h"

#include <cctype>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Text.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UILabel.h"

namespace engine {

namespace {

// A plain filled rectangle: the caret and the selection highlight.
class InputMark : public UIWidget {
public:
    const char* TypeName() const override { return "UIInputMark"; }
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float) override {
        image = {};
        AddRect(out, left(), bottom(), left() + width_, bottom() + height_, 0, 0, 1, 1, color);
        return width_ > 0 && height_ > 0;
    }
};

// Judges one character against the text before it: a minus passes only at the start, and a Float
// field takes a single point.
bool Allowed(UIInput::Validation rule, const std::string& before, char c) {
    switch (rule) {
        case UIInput::Validation::None:
            return true;
        case UIInput::Validation::Integer:
            // The cast matters: isdigit and isalnum are undefined for negative char values.
            return std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && before.empty());
        case UIInput::Validation::Float:
            if (c == '.') return before.find('.') == std::string::npos;
            return std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && before.empty());
        case UIInput::Validation::Alphanumeric:
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
    }
    return true;
}

// Counts characters, not bytes: "é" is two bytes in UTF-8 but counts as one.
size_t CharCount(const std::string& s) {
    size_t n = 0, i = 0;
    while (i < s.size()) NextCodePoint(s, i), ++n;
    return n;
}
// Cuts after a whole character, so the result does not end inside a multi-byte sequence.
std::string FirstChars(const std::string& s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) NextCodePoint(s, i);
    return s.substr(0, i);
}
}  // namespace

void UIInput::Run(std::vector<Callback>& list, UIInput* self) {
    // The previous value is put back at the end, so a callback that changes another field still
    // finds its own in current afterwards.
    UIInput* prev = current;
    current = self;
    // Copy: a callback may change the list.
    auto copy = list;
    for (auto& cb : copy)
        if (cb) cb();
    current = prev;
}

void UIInput::setValue(std::string v) {
    if (characterLimit > 0 && CharCount(v) > static_cast<size_t>(characterLimit))
        v = FirstChars(v, characterLimit);
    // Compared after the cut, so typing at the end of a full field changes nothing and runs no
    // onChange.
    if (v == value_) return;
    value_ = std::move(v);
    // The label comes first, so callbacks see it already showing the new value.
    UpdateLabel();
    Run(onChange, this);
}

void UIInput::setSelected(bool on) {
    if (on) {
        selection = this;
    } else if (selection == this) {
        // Drops the selection only if this field holds it; disabling one field must not deselect
        // another.
        selection = nullptr;
    }
    if (!on) allSelected_ = false;
    UpdateMarks();
}

void UIInput::SelectAll() {
    allSelected_ = true;
    UpdateMarks();
}

void UIInput::Insert(const std::string& text) {
    // With everything selected, the new text replaces the old value instead of joining it.
    std::string v = allSelected() ? std::string() : value_;
    allSelected_ = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') continue;
        // Multi-byte characters pass only fields without a rule (every rule is ASCII).
        if (validation != Validation::None && (static_cast<unsigned char>(c) & 0x80)) continue;
        // Each character is tested against the text built so far: "12a.5.3" put into an empty
        // Float field leaves "12.53".
        if (Allowed(validation, v, c)) v += c;
    }
    setValue(std::move(v));
    // Needed even when setValue returned early, as allSelected_ may have changed.
    UpdateMarks();
}

void UIInput::Backspace() {
    if (allSelected()) {
        allSelected_ = false;
        setValue("");
        UpdateMarks();
        return;
    }
    if (value_.empty()) return;
    size_t i = value_.size() - 1;
    // Step back over UTF-8 continuation bytes so a whole character goes.
    while (i > 0 && (static_cast<unsigned char>(value_[i]) & 0xC0) == 0x80) --i;
    // For "aé", three bytes, i starts at 2 on a continuation byte, steps back to 1, and "a"
    // remains.
    setValue(value_.substr(0, i));
}

void UIInput::Submit() {
    // Keeps this component's memory alive should an onSubmit callback destroy it, so the
    // destroyed() test below can still run.
    Ref<Component> keep(this);
    Run(onSubmit, this);
    // The object's listener hears submits too.
    if (gameObject() && !destroyed())
        if (auto* l = gameObject()->GetComponent<UIEventListener>(); l && l->onSubmit) {
            // Called through a copy, so the handler may replace its slot or destroy the listener.
            auto fn = l->onSubmit;
            fn(gameObject());
        }
}

std::string UIInput::shownText() const {
    // The hint is shown as plain text in a Password field too.
    if (value_.empty()) return defaultText;
    // One star per character, not per byte, so the number of stars matches what was typed.
    if (inputType == InputType::Password) return std::string(CharCount(value_), '*');
    return value_;
}

void UIInput::UpdateLabel() {
    if (!label && gameObject()) label = gameObject()->GetComponentInChildren<UILabel>(true);
    if (!label) return;
    std::string shown = shownText();
    if (label->text() != shown) label->setText(std::move(shown));
}

void UIInput::Awake() {
    if (!label && gameObject()) label = gameObject()->GetComponentInChildren<UILabel>(true);
    // A template's label text is the hint shown while empty.
    if (label && defaultText.empty() && value_.empty()) defaultText = label->text();
    // Must follow the line above, since it may overwrite the label text that serves as the hint.
    UpdateLabel();
}

void UIInput::LateUpdate() {
    // Scripts set defaultText, inputType or the label directly; the label follows.
    UpdateLabel();
    UpdateMarks();
}

void UIInput::UpdateMarks() {
    bool selected = isSelected() && label && label->gameObject() && isActiveAndEnabled();
    auto mark = [&](Ref<GameObject>& go, const char* name, int depth) -> InputMark* {
        if (!go) {
            // The marks are created at the first selection; until then the field has no extra
            // objects.
            if (!selected) return nullptr;
            go = GameObject::Create(name);
            go->transform()->SetParent(label->transform(), false);
            // With this pivot the positions set below are the mark's lower left corner.
            go->AddComponent<InputMark>()->setRawPivot(UIWidget::Pivot::BottomLeft);
        }
        auto* w = go->GetComponent<InputMark>();
        if (w) w->setDepth(depth);
        return w;
    };
    // The caret lies one depth above the text and the highlight one below, so the text stays
    // readable over it.
    InputMark* caret = mark(caret_, "__caret", label ? label->depth() + 1 : 0);
    InputMark* hl = mark(highlight_, "__selection", label ? label->depth() - 1 : 0);
    if (!caret || !hl) return;
    // Where the printed text sits in the label, as the label places it.
    Vector2 printed =
        value_.empty() ? Vector2{0, static_cast<float>(label->fontSize())} : label->printedSize();
    // At least one line high. For an empty value the width above is 0, so the hint's width does
    // not push the caret along.
    printed.y = std::max(printed.y, static_cast<float>(label->fontSize()));
    float l = label->left(), b = label->bottom();
    // Pivots count row by row from the top, three to a row: 5 gives column 2 and row 1, the right
    // edge at mid height. An explicit alignment overrides the column alone.
    int col = static_cast<int>(label->pivot()) % 3, row = static_cast<int>(label->pivot()) / 3;
    if (label->alignment == UILabel::Alignment::Left) col = 0;
    if (label->alignment == UILabel::Alignment::Center) col = 1;
    if (label->alignment == UILabel::Alignment::Right) col = 2;
    // Centred text 80 wide in a label 200 wide starts 60 from the left edge.
    float x0 = col == 0   ? l
               : col == 1 ? l + (label->width() - printed.x) * 0.5f
                          : l + label->width() - printed.x;
    float y1 = row == 0   ? b + label->height()
               : row == 1 ? b + (label->height() + printed.y) * 0.5f
                          : b + printed.y;
    float y0 = y1 - printed.y;
    // Blinks twice a second, on the real clock so a paused game still shows where typing goes.
    bool blinkOn = std::fmod(Time::realtimeSinceStartup, 1.0) < 0.5;
    bool showCaret = selected && !allSelected() && blinkOn;
    caret_->SetActive(showCaret);
    highlight_->SetActive(selected && allSelected());
    caret->color = caretColor;
    // A twelfth of the font size, but at least 1: size 20 gives 1 and size 30 gives 2.
    caret->SetDimensions(std::max(1, label->fontSize() / 12),
                         static_cast<int>(std::ceil(printed.y)));
    // The caret stands after the last character, as text is inserted and deleted only at the end.
    caret->transform()->setLocalPosition(
        {std::round(x0 + (value_.empty() ? 0 : printed.x)), y0, 0});
    hl->color = selectionColor;
    hl->SetDimensions(static_cast<int>(std::ceil(printed.x)),
                      static_cast<int>(std::ceil(printed.y)));
    hl->transform()->setLocalPosition({x0, y0, 0});
}

void UIInput::OnDisable() { setSelected(false); }

UIInput::~UIInput() {
    // Touches just the static pointers; setSelected would also update the mark objects, which is
    // left to OnDestroy.
    if (selection == this) selection = nullptr;

    if (current == this) current = nullptr;
}

void UIInput::OnDestroy() {
    setSelected(false);
    if (current == this) current = nullptr;
}

}  // namespace engine
