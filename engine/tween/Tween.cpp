/*
 * Keeps a tween's clock: its delay, its position over all loops and the callbacks that go with
 * them. Step, Complete, Rewind and Goto position it through GotoFull, which splits a time into
 * loop and progress, shows it with ApplyLoop and then fires callbacks. Killing only marks the
 * tween and hands it to TweenManager, which lets go of its callbacks later. A callback may kill
 * the tween, so killed() is tested again after steps that can fire one.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tween/TweenManager.h"

namespace engine {

Tween::Tween(float duration, Ease defaultEase)
    : duration_(std::max(0.0f, duration)), ease_(defaultEase) {}

Tween& Tween::SetEase(Ease e, float overshoot, float period) {
    ease_ = e == Ease::Unset ? Ease::OutQuad : e;
    overshoot_ = overshoot;
    period_ = period;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // A nested tween's span is fixed when it joins its sequence.
    if (started_ || parent_) return *this;
    loops_ = loops < 0 ? -1 : std::max(1, loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (!started_ && !parent_) delay_ = std::max(0.0f, seconds);
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    if (!parent_) autoKill_ = autoKill;
    return *this;
}
Tween& Tween::SetUpdate(bool ignoreTimeScale) {
    ignoreTimeScale_ = ignoreTimeScale;
    return *this;
}
Tween& Tween::SetTarget(Object* target) {
    target_ = Ref<Object>(target);
    // Remembers that a target was given, so that a target_ that later reads null means a destroyed
    // object and not a tween without one.
    hasTarget_ = target != nullptr;
    return *this;
}
Tween& Tween::SetId(std::string id) {
    id_ = std::move(id);
    return *this;
}
Tween& Tween::OnStart(Callback cb) {
    onStart_ = std::move(cb);
    return *this;
}
Tween& Tween::OnUpdate(Callback cb) {
    onUpdate_ = std::move(cb);
    return *this;
}
Tween& Tween::OnStepComplete(Callback cb) {
    onStepComplete_ = std::move(cb);
    return *this;
}
Tween& Tween::OnComplete(Callback cb) {
    onComplete_ = std::move(cb);
    return *this;
}
Tween& Tween::OnKill(Callback cb) {
    onKill_ = std::move(cb);
    return *this;
}

float Tween::Duration(bool includeLoops) const {
    if (!includeLoops) return duration_;
    return loops_ < 0 ? std::numeric_limits<float>::infinity() : duration_ * loops_;
}

float Tween::Elapsed(bool includeLoops) const {
    if (includeLoops || duration_ <= 0) return full_;
    // At the end the subtraction below would give 0 instead of a full loop. Before that, 5 seconds
    // into loops of 2 gives 1.
    if (completed_) return duration_;
    return full_ - duration_ * CompletedLoops();
}

float Tween::ElapsedPercentage(bool includeLoops) const {
    float d = Duration(includeLoops);
    if (d <= 0) return completed_ ? 1.0f : 0.0f;
    if (std::isinf(d)) return 0;
    return std::clamp(Elapsed(includeLoops) / d, 0.0f, 1.0f);
}

int Tween::CompletedLoops() const {
    if (duration_ <= 0) return completed_ ? std::max(loops_, 1) : 0;
    int n = static_cast<int>(full_ / duration_);
    return loops_ < 0 ? n : std::min(n, loops_);
}

void Tween::EnsureStarted(bool silent) {
    if (started_) return;
    // Set before Startup and onStart_ run, so a call back into this tween does not start it twice.
    started_ = true;
    Startup();
    if (!silent) Fire(onStart_);
}

void Tween::GotoFull(float full, bool silent) {
    float total = Duration(true);
    bool infinite = std::isinf(total);
    full = std::clamp(full, 0.0f, infinite ? std::numeric_limits<float>::max() : total);
    // Must be read before full_ changes, as it is computed from full_.
    int loopsBefore = CompletedLoops();
    full_ = full;
    int loop;
    float t;
    bool reachedEnd = !infinite && full >= total;
    if (duration_ <= 0 || reachedEnd) {
        // A zero-length tween jumps straight to its end.
        if (duration_ <= 0) reachedEnd = true;
        // The end belongs to the last loop: 3 loops of 2 seconds at 6 give loop 2 at t = 1, not
        // loop 3 at t = 0.
        loop = std::max(loops_, 1) - 1;
        t = 1;
    } else {
        loop = static_cast<int>(full / duration_);
        t = (full - loop * duration_) / duration_;
    }
    // Mirrored before easing, so a backward loop retraces the same curve.
    if (loopType_ == LoopType::Yoyo && (loop & 1)) t = 1 - t;
    ApplyLoop(loop, t, silent);
    if (killed()) return;  // a callback of a nested tween killed us
    bool wasComplete = completed_;
    // Moving back from the end clears the flag, so reaching the end again fires onComplete_ again.
    completed_ = reachedEnd;
    if (silent) return;
    Fire(onUpdate_);
    // Fires once per loop finished in this move: from 1 to 7 seconds with 2-second loops and at
    // least 4 of them, that is three times. Moving back fires none.
    for (int i = loopsBefore, n = CompletedLoops(); i < n && !killed(); ++i) Fire(onStepComplete_);
    if (completed_ && !wasComplete && !killed()) Fire(onComplete_);
}

bool Tween::Step(float delta) {
    if (killed()) return false;
    if (hasTarget_ && !target_) {
        KillSilently();
        return false;
    }
    // Paused and finished tweens report true, as they are still alive and can be restarted.
    if (!playing_ || completed_) return true;
    if (delayElapsed_ < delay_) {
        delayElapsed_ += delta;
        if (delayElapsed_ < delay_) return true;
        // Time left over from the delay goes into the tween: with a delay of 1, 0.9 waited and a
        // delta of 0.3, it moves on by 0.2.
        delta = delayElapsed_ - delay_;
        delayElapsed_ = delay_;
    }
    EnsureStarted(false);
    if (killed()) return false;
    GotoFull(full_ + delta, false);
    if (killed()) return false;
    if (completed_ && autoKill_) Kill();
    return !killed();
}

void Tween::Complete() {
    if (killed() || completed_ || parent_) return;
    // An endless tween has no end to jump to.
    if (std::isinf(Duration(true))) return;
    EnsureStarted(false);
    if (killed()) return;
    GotoFull(Duration(true), false);
    if (!killed() && autoKill_) Kill();
}

void Tween::Kill(bool complete) {
    if (killed() || parent_) return;
    if (complete) {
        Complete();
        // With auto-kill on, Complete has already killed the tween and fired onKill_.
        if (killed()) return;
    }
    // Set before onKill_ runs, so a Kill from inside that callback does nothing.
    killed_ = true;
    Fire(onKill_);
    TweenManager::Instance().Bury(this);
}

void Tween::KillSilently() {
    if (killed()) return;
    killed_ = true;
    TweenManager::Instance().Bury(this);
}

void Tween::Rewind(bool includeDelay) {
    if (killed() || parent_) return;
    // A tween that has not started has read no start value, so there is nothing to show.
    if (started_) GotoFull(0, true);
    completed_ = false;
    playing_ = false;
    if (includeDelay) delayElapsed_ = 0;
}

void Tween::Restart(bool includeDelay) {
    if (killed() || parent_) return;
    // started_ stays set, so a restarted tween keeps its first start values and does not fire
    // onStart_ again.
    Rewind(includeDelay);
    playing_ = true;
}

void Tween::Goto(float seconds, bool andPlay) {
    if (killed() || parent_) return;
    EnsureStarted(false);
    if (killed()) return;
    // A jump uses up the delay; otherwise later steps would still wait for it.
    delayElapsed_ = delay_;
    GotoFull(seconds, false);
    if (killed()) return;
    playing_ = andPlay;
    if (completed_ && autoKill_) Kill();
}

}  // namespace engine
