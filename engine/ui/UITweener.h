#pragma once
// Tween components: animate their object from `from` to `to` over `duration` seconds (after
// `delay`), eased by `method`, once, looping or back and forth (`style`). PlayForward/PlayReverse
// run towards the end or the start; Toggle turns the direction around. `playOn` starts them on
// an event of their object: Click plays forward and back in turn, Press forward while pressed and
// back on release, Hover forward while the pointer is over it, Enable forward from the start
// each time the object is enabled. onFinished runs when a Once tween reaches its end, with
// UITweener::current set. Kinds: TweenPosition (local position), TweenScale (local scale),
// TweenRotation (local Euler angles), TweenAlpha (the widget's alpha), TweenColor (its colour).

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UIEventListener.h"

namespace engine {

class UIWidget;

class UITweener : public Component, public UIEventReceiver {
public:
    enum class Style { Once, Loop, PingPong };
    enum class Method { Linear, EaseIn, EaseOut, EaseInOut, BounceIn, BounceOut };
    enum class Trigger { None, Click, Press, Hover, Enable };

    float duration = 1;
    float delay = 0;
    Style style = Style::Once;
    Method method = Method::Linear;
    Trigger playOn = Trigger::None;
    bool ignoreTimeScale = true;
    std::vector<std::function<void()>> onFinished;

    // 0..1 along the tween (before easing).
    float tweenFactor() const { return factor_; }
    bool isPlaying() const { return playing_; }
    bool forward() const { return direction_ > 0; }
    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    void Play(bool forward);
    void Toggle() { Play(direction_ < 0); }
    // Back to the start of its direction (from `from` going forward), not playing.
    void ResetToBeginning();
    // Applies the value at `factor` (0..1, eased here); `finished` as at the end of a run.
    void Sample(float factor, bool finished);
    // Advances by `seconds` (what each frame does with the frame's delta).
    void Step(float seconds);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnClick() override;
    void OnPress(bool down) override;
    void OnHover(bool over) override;

    static inline UITweener* current = nullptr;

protected:
    virtual void OnUpdate(float eased, bool finished) = 0;
    UIWidget* widget() const;

private:
    float Ease(float f) const;
    float factor_ = 0;
    float direction_ = 1;
    float delayLeft_ = 0;
    bool playing_ = false;
};

class TweenPosition : public UITweener {
public:
    const char* TypeName() const override { return "TweenPosition"; }
    Vector3 from{}, to{};

protected:
    void OnUpdate(float f, bool) override;
};

class TweenScale : public UITweener {
public:
    const char* TypeName() const override { return "TweenScale"; }
    Vector3 from{1, 1, 1}, to{1, 1, 1};

protected:
    void OnUpdate(float f, bool) override;
};

class TweenRotation : public UITweener {
public:
    const char* TypeName() const override { return "TweenRotation"; }
    Vector3 from{}, to{};

protected:
    void OnUpdate(float f, bool) override;
};

class TweenAlpha : public UITweener {
public:
    const char* TypeName() const override { return "TweenAlpha"; }
    float from = 1, to = 1;

protected:
    void OnUpdate(float f, bool) override;
};

class TweenColor : public UITweener {
public:
    const char* TypeName() const override { return "TweenColor"; }
    Color from = Color::white(), to = Color::white();

protected:
    void OnUpdate(float f, bool) override;
};

}  // namespace engine
