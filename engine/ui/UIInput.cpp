#include "engine/ui/UIInput.h"

#include "engine/core/GameObject.h"
#include "engine/render/Text.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UILabel.h"

namespace engine {

namespace {
size_t CharCount(const std::string& s) {
    size_t n = 0, i = 0;
    while (i < s.size()) NextCodePoint(s, i), ++n;
    return n;
}
std::string FirstChars(const std::string& s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) NextCodePoint(s, i);
    return s.substr(0, i);
}
}  // namespace

void UIInput::Run(std::vector<Callback>& list, UIInput* self) {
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
    if (v == value_) return;
    value_ = std::move(v);
    UpdateLabel();
    Run(onChange, this);
}

void UIInput::setSelected(bool on) {
    if (on) {
        selection = this;
    } else if (selection == this) {
        selection = nullptr;
    }
}

void UIInput::Insert(const std::string& text) {
    std::string v = value_;
    for (char c : text)
        if (c != '\n' && c != '\r') v += c;
    setValue(std::move(v));
}

void UIInput::Backspace() {
    if (value_.empty()) return;
    size_t i = value_.size() - 1;
    // Step back over UTF-8 continuation bytes so a whole character goes.
    while (i > 0 && (static_cast<unsigned char>(value_[i]) & 0xC0) == 0x80) --i;
    setValue(value_.substr(0, i));
}

void UIInput::Submit() {
    Ref<Component> keep(this);
    Run(onSubmit, this);
    // The object's listener hears submits too.
    if (gameObject() && !destroyed())
        if (auto* l = gameObject()->GetComponent<UIEventListener>(); l && l->onSubmit) {
            auto fn = l->onSubmit;
            fn(gameObject());
        }
}

void UIInput::UpdateLabel() {
    if (!label && gameObject()) label = gameObject()->GetComponentInChildren<UILabel>(true);
    if (!label) return;
    label->setText(value_.empty() ? defaultText : value_);
}

void UIInput::Awake() {
    if (!label && gameObject()) label = gameObject()->GetComponentInChildren<UILabel>(true);
    // A template's label text is the hint shown while empty.
    if (label && defaultText.empty() && value_.empty()) defaultText = label->text();
}

void UIInput::OnDisable() { setSelected(false); }

UIInput::~UIInput() {
    if (selection == this) selection = nullptr;
    if (current == this) current = nullptr;
}

void UIInput::OnDestroy() {
    setSelected(false);
    if (current == this) current = nullptr;
}

}  // namespace engine
