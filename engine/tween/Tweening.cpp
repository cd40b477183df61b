/*
 * Builds tweens and registers them with the TweenManager, which steps them from its next update.
 * Each one reaches its property through a getter and a setter. The transform shortcuts return null
 * for a null transform before anything is created; otherwise both callbacks hold a handle to the
 * transform, and it is set as the tween's target, which is what Kill, Pause and Play search by.
 * Rotations, paths, and punches with shakes each go through one private helper, where a flag or
 * channel picks the property.
 */
#include "engine/tween/Tweening.h"

#include "engine/core/Transform.h"

namespace engine {

ValueTweener<float>* Tweening::ToAlpha(std::function<Color()> getter,
                                       std::function<void(Color)> setter, float endAlpha,
                                       float duration) {
    auto get = [getter] { return getter().a; };
    // The colour is read afresh at each step and only its alpha replaced, so red, green and blue
    // set by other code during the fade are kept.
    auto set = [getter, setter](float a) {
        Color c = getter();
        c.a = a;
        setter(c);
    };
    return To<float>(get, set, endAlpha, duration);
}

// The manager holds the reference that keeps the sequence alive. It plays from the next update, so
// the caller can still fill it after this returns.
Sequence* Tweening::NewSequence() {
    auto* s = new Sequence();
    TweenManager::Instance().Add(s);
    return s;
}

// The interval is all the sequence contains, so it completes when the delay has run out, and the
// callback hangs on that completion.
Tween* Tweening::DelayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale) {
    Sequence* s = NewSequence();
    s->AppendInterval(delay);
    s->OnComplete(std::move(callback)).SetUpdate(ignoreTimeScale);
    return s;
}

namespace {
// Takes and returns the concrete tween type, so callers keep members the base class lacks, such as
// endValue.
template <typename T>
T* Targeted(T* tween, Transform* t) {
    tween->SetTarget(t);
    return tween;
}
// Returns a reference into v, so one helper both reads and writes a component. An index other than
// 0 or 1 gives z, which is why the axis shortcuts reject values outside 0 to 2 first.
float& Axis(Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

// Accessors capture a strong handle: a tween may outlive the object it moves, and checks it
// before every step.
ValueTweener<Vector3>* DOMove(Transform* t, Vector3 end, float duration, bool snapping) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    // The getter is not called here. Unless From is used, the start is read when the tween first
    // runs, so a change of position between this call and the next update moves the start too.
    auto* tw = Tweening::To<Vector3>([r] { return r->position(); },
                                     [r](Vector3 v) { r->setPosition(v); }, end, duration);
    // SetSnapping returns the Tweener base, so it is called on its own line and tw keeps its full
    // type. With snapping on, a step that lands on 2.4 is written as 2.
    tw->SetSnapping(snapping);
    return Targeted(tw, t);
}

ValueTweener<Vector3>* DOLocalMove(Transform* t, Vector3 end, float duration, bool snapping) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    auto* tw = Tweening::To<Vector3>([r] { return r->localPosition(); },
                                     [r](Vector3 v) { r->setLocalPosition(v); }, end, duration);
    tw->SetSnapping(snapping);
    return Targeted(tw, t);
}

ValueTweener<float>* DOMoveAxis(Transform* t, int axis, float end, float duration, bool local,
                                bool snapping) {
    if (!t || axis < 0 || axis > 2) return nullptr;
    Ref<Transform> r(t);
    auto get = [r, axis, local] {
        Vector3 p = local ? r->localPosition() : r->position();
        return Axis(p, axis);
    };
    // The whole position is read again at each write and one component replaced, so tweens on x
    // and y of one transform can run side by side. With the position at (5, 2, 0), writing x = 6
    // gives (6, 2, 0) and leaves the other tween's y alone.
    auto set = [r, axis, local](float v) {
        Vector3 p = local ? r->localPosition() : r->position();
        Axis(p, axis) = v;
        local ? r->setLocalPosition(p) : r->setPosition(p);
    };
    auto* tw = Tweening::To<float>(get, set, end, duration);
    tw->SetSnapping(snapping);
    return Targeted(tw, t);
}

ValueTweener<Vector3>* DOScale(Transform* t, Vector3 end, float duration) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    return Targeted(Tweening::To<Vector3>([r] { return r->localScale(); },
                                          [r](Vector3 v) { r->setLocalScale(v); }, end, duration),
                    t);
}

ValueTweener<float>* DOScaleAxis(Transform* t, int axis, float end, float duration) {
    if (!t || axis < 0 || axis > 2) return nullptr;
    Ref<Transform> r(t);
    auto get = [r, axis] {
        Vector3 s = r->localScale();
        return Axis(s, axis);
    };
    // As with the axis move, a write starts from the current scale: (2, 3, 1) with y set to 4
    // becomes (2, 4, 1).
    auto set = [r, axis](float v) {
        Vector3 s = r->localScale();
        Axis(s, axis) = v;
        r->setLocalScale(s);
    };
    return Targeted(Tweening::To<float>(get, set, end, duration), t);
}

namespace {
// The local flag picks which Euler angles are read and written; mode picks how the end is
// understood.
ValueTweener<Vector3>* Rotate(Transform* t, Vector3 end, float duration, RotateMode mode,
                              bool local) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    auto get = [r, local] { return local ? r->localEulerAngles() : r->eulerAngles(); };
    auto set = [r, local](Vector3 e) { local ? r->setLocalEulerAngles(e) : r->setEulerAngles(e); };
    auto* tw = Tweening::To<Vector3>(get, set, end, duration);
    // The axis-add modes turn by the given angles from wherever the transform is.
    if (mode == RotateMode::WorldAxisAdd || mode == RotateMode::LocalAxisAdd) tw->SetRelative();
    // Only Fast takes the shorter way round, worked out per axis when the tween starts: from 350
    // to 10 the difference of -340 wraps to 20, so the end becomes 370. FastBeyond360 keeps the
    // end as given and turns back through 340 degrees.
    tw->SetShortestAngles(mode == RotateMode::Fast);
    return Targeted(tw, t);
}
}  // namespace

ValueTweener<Vector3>* DORotate(Transform* t, Vector3 endEuler, float duration, RotateMode mode) {
    return Rotate(t, endEuler, duration, mode, false);
}
ValueTweener<Vector3>* DOLocalRotate(Transform* t, Vector3 endEuler, float duration,
                                     RotateMode mode) {
    return Rotate(t, endEuler, duration, mode, true);
}

namespace {
// PathTweener is not a ValueTweener, so Tweening::To cannot make it; this helper creates the tween
// and adds it to the manager itself.
PathTweener* Path(Transform* t, std::vector<Vector3> path, float duration, PathType type,
                  PathMode mode, int resolution, bool local) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    auto get = [r, local] { return local ? r->localPosition() : r->position(); };
    auto set = [r, local](Vector3 p) { local ? r->setLocalPosition(p) : r->setPosition(p); };
    auto* tw = new PathTweener(get, set, std::move(path), duration, type, mode, resolution);
    tw->SetTarget(t);
    TweenManager::Instance().Add(tw);
    return tw;
}
}  // namespace

PathTweener* DOPath(Transform* t, std::vector<Vector3> path, float duration, PathType type,
                    PathMode mode, int resolution) {
    return Path(t, std::move(path), duration, type, mode, resolution, false);
}
PathTweener* DOLocalPath(Transform* t, std::vector<Vector3> path, float duration, PathType type,
                         PathMode mode, int resolution) {
    return Path(t, std::move(path), duration, type, mode, resolution, true);
}

namespace {
// Picks the accessors for the channel, lets make build the tween from them, then sets the target
// and registers it. With a null transform make is never called.
ShakeTweener* Channel(
    Transform* t, TransformChannel ch,
    const std::function<ShakeTweener*(ShakeTweener::Getter, ShakeTweener::Setter)>& make) {
    if (!t) return nullptr;
    Ref<Transform> r(t);
    ShakeTweener::Getter get;
    ShakeTweener::Setter set;
    switch (ch) {
        case TransformChannel::LocalPosition:
            get = [r] { return r->localPosition(); };
            set = [r](Vector3 v) { r->setLocalPosition(v); };
            break;
        case TransformChannel::LocalScale:
            get = [r] { return r->localScale(); };
            set = [r](Vector3 v) { r->setLocalScale(v); };
            break;
        case TransformChannel::LocalRotation:
            // Angles as the transform reports them (0..360), offsets added to those.
            get = [r] { return r->localEulerAngles(); };
            set = [r](Vector3 v) { r->setLocalEulerAngles(v); };
            break;
    }
    ShakeTweener* tw = make(std::move(get), std::move(set));
    tw->SetTarget(t);
    TweenManager::Instance().Add(tw);
    return tw;
}
}  // namespace

ShakeTweener* DOPunch(Transform* t, TransformChannel channel, Vector3 punch, float duration,
                      int vibrato, float elasticity) {
    // Capturing by reference is enough: Channel calls this lambda before it returns, while punch
    // and the other arguments still exist.
    return Channel(t, channel, [&](auto get, auto set) {
        return ShakeTweener::Punch(std::move(get), std::move(set), punch, duration, vibrato,
                                   elasticity);
    });
}

ShakeTweener* DOShake(Transform* t, TransformChannel channel, float duration, Vector3 strength,
                      int vibrato, float randomness, bool fadeOut) {
    return Channel(t, channel, [&](auto get, auto set) {
        return ShakeTweener::Shake(std::move(get), std::move(set), strength, duration, vibrato,
                                   randomness, fadeOut);
    });
}

int DOKill(const Object* target, bool complete) {
    return TweenManager::Instance().Kill(target, complete);
}

}  // namespace engine
