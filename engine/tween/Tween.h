#pragma once
// A tween: something that changes over `duration` seconds, eased, delayed, looped, with
// callbacks. Tweeners change one value; Sequences (Sequence.h) arrange other tweens on a
// timeline. Handles are engine references; a killed tween stays a valid object that answers
// IsActive() false and ignores further control, as scripts expect. Root tweens are stepped by the
// TweenManager with an explicit delta; a tween with a target whose object was destroyed is killed
// silently (no callbacks) at its next step.

#include <functional>
#include <string>

#include "engine/object/Object.h"
#include "engine/tween/Ease.h"

namespace engine {

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };

class Sequence;

class Tween : public Object {
public:
    using Callback = std::function<void()>;
    const char* TypeName() const override { return "Tween"; }

    // Settings, each returning the tween for chaining. Delay, loops and auto-kill are ignored
    // once the tween is nested in a sequence, which then drives it.
    Tween& SetEase(Ease e, float overshoot = kDefaultOvershoot, float period = 0);
    // -1 loops forever (inside a sequence: once).
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    Tween& SetAutoKill(bool autoKill = true);
    // true: advances by unscaled time.
    Tween& SetUpdate(bool ignoreTimeScale);
    Tween& SetTarget(Object* target);
    Tween& SetId(std::string id);
    virtual Tween& SetRelative(bool relative = true) { return *this; }
    Tween& OnStart(Callback cb);
    Tween& OnUpdate(Callback cb);
    Tween& OnStepComplete(Callback cb);
    Tween& OnComplete(Callback cb);
    Tween& OnKill(Callback cb);

    // Control.
    void Kill(bool complete = false);
    void Complete();
    void Pause() { playing_ = false; }
    void Play() { playing_ = true; }
    void TogglePause() { playing_ = !playing_; }
    void Restart(bool includeDelay = true);
    void Rewind(bool includeDelay = true);
    // Jumps to `seconds` of the whole (all loops), firing the callbacks on the way.
    void Goto(float seconds, bool andPlay = false);

    bool killed() const { return killed_; }
    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return !killed() && playing_; }
    bool IsComplete() const { return completed_; }
    bool IsNested() const { return parent_ != nullptr; }
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    float ElapsedPercentage(bool includeLoops = true) const;
    int CompletedLoops() const;
    int Loops() const { return loops_; }
    float Delay() const { return delay_; }
    Ease ease() const { return ease_; }
    Object* target() const { return target_.get(); }
    const std::string& id() const { return id_; }

    // Moves a root tween on by `delta` seconds. Returns false once it is killed.
    bool Step(float delta);
    bool ignoresTimeScale() const { return ignoreTimeScale_; }

protected:
    explicit Tween(float duration, Ease defaultEase);
    // Called once, when the tween first runs: start values are read here.
    virtual void Startup() {}
    // Shows loop `loop` at linear progress t (0..1, already mirrored for a backward yoyo
    // loop, not eased). `silent` suppresses callbacks of nested tweens.
    virtual void ApplyLoop(int loop, float t, bool silent) = 0;
    float Eased(float t) const { return EaseEvaluate(ease_, t, overshoot_, period_); }
    void EnsureStarted(bool silent);
    // Positions the tween at `full` seconds of the whole, firing callbacks unless silent.
    void GotoFull(float full, bool silent);
    void KillSilently();
    // Runs a copy: the callback may kill the tween, which lets go of its callbacks.
    static void Fire(const Callback& cb) {
        if (!cb) return;
        Callback keep = cb;
        keep();
    }
    // Lets go of callbacks and accessors once killed, outside any callback (they may hold
    // script references that point back at the tween).
    virtual void Release() {
        onStart_ = onUpdate_ = onStepComplete_ = onComplete_ = onKill_ = nullptr;
    }

    float duration_;
    float delay_ = 0;
    float delayElapsed_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_;
    float overshoot_ = kDefaultOvershoot;
    float period_ = 0;
    bool autoKill_ = true;
    bool playing_ = true;
    bool started_ = false;
    bool completed_ = false;
    bool ignoreTimeScale_ = false;
    bool hasTarget_ = false;
    bool killed_ = false;
    float full_ = 0;  // position over all loops
    Ref<Object> target_;
    std::string id_;
    Sequence* parent_ = nullptr;
    Callback onStart_, onUpdate_, onStepComplete_, onComplete_, onKill_;

    friend class Sequence;
    friend class TweenManager;
};

}  // namespace engine
