/*
 * Moves a progress factor between 0 and 1 and lets each kind of tween turn the eased factor into a
 * value on its object. Update feeds the frame's time to Step, which spends the delay, advances
 * factor_, applies the style at the ends and passes the result through Sample and Ease to
 * OnUpdate. Play and the event handlers only set direction, delay and the playing flag, so the
 * visible change comes with the next Step. The factor is stored before easing, which lets a run be
 * turned around midway.
 */
#include "engine/ui/UITweener.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIWidget.h"

namespace engine {

namespace {
// Four parabolas of equal curvature, each shifted to its own low point: the first rises from 0 to
// 1, the later ones dip to 0.75, 0.9375 and 0.984375. At t = 1 the last adds 0.015625 and ends on
// 1.
float BounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) return t -= 1.5f / 2.75f, 7.5625f * t * t + 0.75f;
    if (t < 2.5f / 2.75f) return t -= 2.25f / 2.75f, 7.5625f * t * t + 0.9375f;
    return t -= 2.625f / 2.75f, 7.5625f * t * t + 0.984375f;
}
template <typename T>
T Lerp(const T& a, const T& b, float f) {
    return a + (b - a) * f;
}
}  // namespace

UIWidget* UITweener::widget() const {
    return gameObject() ? gameObject()->GetComponent<UIWidget>() : nullptr;
}

float UITweener::Ease(float f) const {
    constexpr float kPi = 3.14159265358979f;
    switch (method) {
        case Method::Linear:
            return f;
        case Method::EaseIn:
            return 1 - std::cos(f * kPi / 2);
        case Method::EaseOut:
            return std::sin(f * kPi / 2);
        case Method::EaseInOut:
            return (1 - std::cos(f * kPi)) / 2;
        // The bounce-out curve mirrored in both time and value, so the bounces come at the start.
        case Method::BounceIn:
            return 1 - BounceOut(1 - f);
        case Method::BounceOut:
            return BounceOut(f);
    }
    return f;
}

void UITweener::Awake() {
    // A tween started by an event waits for it; any other starts playing when enabled.
    if (playOn == Trigger::None) playing_ = true;
}

void UITweener::OnEnable() {
    if (playOn == Trigger::Enable) {
        ResetToBeginning();
        PlayForward();
    }
}

// factor_ is left alone: reversing at 0.4 runs back from 0.4 instead of jumping to the end. The
// delay starts over on each call.
void UITweener::Play(bool fwd) {
    direction_ = fwd ? 1.0f : -1.0f;
    delayLeft_ = delay;
    playing_ = true;
}

// Applies the starting value at once, so the object does not wait for a Step to show it.
void UITweener::ResetToBeginning() {
    factor_ = direction_ > 0 ? 0.0f : 1.0f;
    playing_ = false;
    Sample(factor_, false);
}

void UITweener::Sample(float f, bool finished) {
    // NaN is replaced first because clamp would let it through.
    f = std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f);
    OnUpdate(Ease(f), finished);
}

void UITweener::Step(float dt) {
    if (!playing_) return;
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        // The time left over from the delay counts towards the motion: 0.1 s of delay and a step
        // of 0.25 s leave 0.15 s.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    // Without a positive duration, one step covers the whole range.
    float delta = duration > 0 ? dt / duration : 1.0f;
    factor_ += delta * direction_;
    bool finished = false;
    switch (style) {
        case Style::Once:
            if (factor_ >= 1 || factor_ <= 0) {
                factor_ = std::clamp(factor_, 0.0f, 1.0f);
                finished = true;
            }
            break;
        case Style::Loop:
            // Keeps the fraction: 1.25 goes on from 0.25 and, in reverse, -0.25 goes on from 0.75.
            // Exactly 1 or 0 is kept, so the end value can show.
            if (factor_ > 1) factor_ -= std::floor(factor_);
            if (factor_ < 0) factor_ += std::ceil(-factor_);
            break;
        case Style::PingPong:
            // Reflects at the ends until the factor is in range, turning around each time: 1.25
            // becomes 0.75 going back, and 2.5 becomes -0.5, then 0.5, with the direction
            // unchanged after two turns.
            while (factor_ > 1 || factor_ < 0) {
                if (factor_ > 1) factor_ = 2 - factor_;
                else factor_ = -factor_;
                direction_ = -direction_;
            }
            break;
    }
    Sample(factor_, finished);
    if (!finished) return;
    // Cleared before the callbacks run, so that one of them can start the tween again.
    playing_ = false;
    UITweener* prev = current;
    current = this;
    // A callback may destroy this tween or edit onFinished: the reference keeps the object usable,
    // the copied list keeps the iteration valid, and the destroyed check stops the remaining
    // calls. Restoring prev lets tweens finish inside one another's callbacks.
    Ref<Component> keep(this);
    auto list = onFinished;
    for (auto& fn : list) {
        if (destroyed()) break;
        if (fn) fn();
    }
    current = prev;
}

void UITweener::Update() {
    profile::Scope phase("tweens");
    Step(static_cast<float>(ignoreTimeScale ? Time::unscaledDeltaTime : Time::deltaTime));
}

void UITweener::OnClick() {
    // A click during a run reverses it; at rest it plays back from the far end and forward from
    // anywhere else.
    if (playOn == Trigger::Click) Play(!(playing_ ? direction_ > 0 : factor_ >= 1));
}

void UITweener::OnPress(bool down) {
    if (playOn == Trigger::Press) Play(down);
}

void UITweener::OnHover(bool over) {
    if (playOn == Trigger::Hover) Play(over);
}

void TweenPosition::OnUpdate(float f, bool) { transform()->setLocalPosition(Lerp(from, to, f)); }

void TweenScale::OnUpdate(float f, bool) { transform()->setLocalScale(Lerp(from, to, f)); }

// Angles are blended as plain numbers, so 350 to 10 turns back through 180 rather than across 0.
void TweenRotation::OnUpdate(float f, bool) { transform()->setLocalEulerAngles(Lerp(from, to, f)); }

void TweenAlpha::OnUpdate(float f, bool) {
    if (UIWidget* w = widget()) w->setAlpha(Lerp(from, to, f));
}

void TweenColor::OnUpdate(float f, bool) {
    if (UIWidget* w = widget())
        w->color = Color{Lerp(from.r, to.r, f), Lerp(from.g, to.g, f), Lerp(from.b, to.b, f),
                         Lerp(from.a, to.a, f)};
}

}  // namespace engine
