/*
 * Keeps an on/off value and makes toggles of one group exclusive. Constructor and destructor
 * maintain a static list of the toggles, which group operations search. Clicks go through Set,
 * which updates values before running callbacks.
 */
#include "engine/ui/UIToggle.h"

#include <algorithm>

#include "engine/ui/UIWidget.h"

namespace engine {

UIToggle::UIToggle() { list.push_back(this); }

UIToggle::~UIToggle() {
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (current == this) current = nullptr;
}

UIToggle* UIToggle::GetActiveToggle(int group) {
    if (group == 0) return nullptr;
    for (UIToggle* t : list)
        if (t->group == group && t->value_ && !t->destroyed()) return t;
    return nullptr;
}

void UIToggle::Awake() {
    // Runs no onChange. If several in a group start active, the last to awake wins.
    value_ = startsActive;
    if (value_ && group != 0)
        for (UIToggle* t : list)
            if (t != this && t->group == group) t->value_ = false, t->Show();
    Show();
}

void UIToggle::Show() {
    if (activeSprite) activeSprite->setAlpha(value_ ? 1.0f : 0.0f);
}

void UIToggle::Set(bool on, bool notify) {
    if (on == value_) return;
    // The one choice of a group that cannot be empty stays on.
    if (!on && group != 0 && !optionCanBeNone && GetActiveToggle(group) == this) return;
    value_ = on;
    Show();
    // Keeps this toggle alive if a callback destroys it.
    Ref<Component> keep(this);
    if (on && group != 0) {
        auto others = list;
        for (UIToggle* t : others)
            if (t != this && t->group == group && t->value_) {
                t->value_ = false;
                t->Show();
                if (notify) {
                    UIToggle* prev = current;
                    current = t;
                    // Copied, so a callback may change `onChange` during the loop.
                    auto cbs = t->onChange;
                    for (auto& fn : cbs)
                        if (fn) fn();
                    current = prev;
                }
            }
    }
    // Toggles turned off are notified first, and one of their callbacks may have destroyed this
    // one.
    if (!notify || destroyed()) return;
    UIToggle* prev = current;
    current = this;
    auto cbs = onChange;
    for (auto& fn : cbs)
        if (fn) fn();
    current = prev;
}

void UIToggle::OnClick() {
    if (!isActiveAndEnabled()) return;
    Set(!value_);
}

}  // namespace engine
