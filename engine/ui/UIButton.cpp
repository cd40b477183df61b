/*
 * Turns press, hover and enable changes into one visual state, and clicks into callbacks or
 * sounds. The button's handlers keep what they are told in flags and pass the resulting state to
 * SetState, which writes colour, sprite name and scale. Awake has to record the normal colour and
 * scale first, because later states overwrite them in place. The sound component stands alone and
 * filters the same events through its trigger.
 */
#include "engine/ui/UIButton.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UIWidget.h"

namespace engine {

UIWidget* UIButton::target() const {
    GameObject* go = tweenTarget ? tweenTarget.get() : gameObject();
    return go ? go->GetComponent<UIWidget>() : nullptr;
}

void UIButton::Awake() {
    // The target's colour as made is the normal one.
    if (UIWidget* w = target()) defaultColor = w->color;
    // The pressed scale is computed from this value and release returns to it, so repeated presses
    // do not add up.
    baseScale_ = transform()->localScale();
    SetState(enabled_ ? State::Normal : State::Disabled);
}

void UIButton::SetState(State s) {
    state_ = s;
    UIWidget* w = target();
    if (!w) return;
    const Color& c = s == State::Normal    ? defaultColor
                     : s == State::Hover   ? hover
                     : s == State::Pressed ? pressed
                                           : disabledColor;
    w->color = c;
    if (auto* sprite = dynamic_cast<UISprite*>(w)) {
        const std::string& name = s == State::Hover      ? hoverSprite
                                  : s == State::Pressed  ? pressedSprite
                                  : s == State::Disabled ? disabledSprite
                                                         : normalSprite;
        // A state without a sprite of its own goes back to the normal one, so the previous state's
        // sprite does not linger.
        if (!name.empty()) sprite->spriteName = name;
        else if (!normalSprite.empty()) sprite->spriteName = normalSprite;
    }
    bool scale = s == State::Pressed && pressScale != 1;
    // The transform is written only on entering or leaving the pressed scale.
    if (scale != scaled_) {
        transform()->setLocalScale(scale ? baseScale_ * pressScale : baseScale_);
        scaled_ = scale;
    }
}

void UIButton::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!on) down_ = false;
    SetState(!on ? State::Disabled : down_ ? State::Pressed : over_ ? State::Hover : State::Normal);
}

void UIButton::OnDisable() {
    down_ = over_ = false;
    // A press cut short by disabling would otherwise leave the object at its pressed scale.
    if (scaled_) {
        transform()->setLocalScale(baseScale_);
        scaled_ = false;
    }
}

void UIButton::OnPress(bool down) {
    if (!enabled_) return;
    down_ = down;
    SetState(down ? State::Pressed : over_ ? State::Hover : State::Normal);
}

void UIButton::OnHover(bool over) {
    if (!enabled_) return;
    over_ = over;
    // While held, only the flag changes; OnPress reads it on release to choose Hover or Normal.
    if (!down_) SetState(over ? State::Hover : State::Normal);
}

void UIButton::OnClick() {
    if (!enabled_) return;
    UIButton* prev = current;
    current = this;
    // Holds a reference so destroyed() can still be asked after a callback destroys the button.
    Ref<Component> keep(this);
    auto list = onClick;  // a callback may change the list
    for (auto& fn : list) {
        if (destroyed()) break;
        if (fn) fn();
    }
    current = prev;
}

UIPlaySound::UIPlaySound() = default;
UIPlaySound::~UIPlaySound() = default;

void UIPlaySound::Play() {
    if (audioClip) AudioSource::PlaySound(audioClip, volume, pitch);
}

void UIPlaySound::OnClick() {
    if (trigger == Trigger::OnClick) Play();
}

void UIPlaySound::OnPress(bool down) {
    // Both edges of a press arrive here: down matches OnPress, up matches OnRelease.
    if ((down && trigger == Trigger::OnPress) || (!down && trigger == Trigger::OnRelease)) Play();
}

void UIPlaySound::OnHover(bool over) {
    if ((over && trigger == Trigger::OnMouseOver) || (!over && trigger == Trigger::OnMouseOut))
        Play();
}

}  // namespace engine
