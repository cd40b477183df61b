#pragma once
// The tween API as the scripts know it: Tweening::To / Sequence / Kill, and the transform
// shortcuts DOMove, DOLocalMove, DOScale, DORotate, DOLocalPath... Every tween made here is
// registered with the TweenManager and starts playing at its next update; the shortcuts'
// target is the transform, so they stop silently when its object is destroyed. The returned
// pointers belong to the manager, which lets go of a tween once it is killed (on completion,
// by default): hold an engine::Ref to use one after that.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/ShakeTweener.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/Tweener.h"

namespace engine {

class Transform;

enum class RotateMode { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

struct Tweening {
    template <typename T>
    static ValueTweener<T>* To(std::function<T()> getter, std::function<void(T)> setter, T end,
                               float duration) {
        auto* t = new ValueTweener<T>(std::move(getter), std::move(setter), end, duration);
        TweenManager::Instance().Add(t);
        return t;
    }
    // Fades the alpha of a colour reached through a getter and setter (a widget's colour).
    static ValueTweener<float>* ToAlpha(std::function<Color()> getter,
                                        std::function<void(Color)> setter, float endAlpha,
                                        float duration);
    static Sequence* NewSequence();
    // Calls `callback` after `delay` seconds (real time unless ignoreTimeScale is false).
    static Tween* DelayedCall(float delay, std::function<void()> callback,
                              bool ignoreTimeScale = true);
    static int Kill(const Object* target, bool complete = false) {
        return TweenManager::Instance().Kill(target, complete);
    }
    static int KillAll(bool complete = false) { return TweenManager::Instance().KillAll(complete); }
    static int Complete(const Object* target) { return TweenManager::Instance().Complete(target); }
    static int Pause(const Object* target) { return TweenManager::Instance().Pause(target); }
    static int Play(const Object* target) { return TweenManager::Instance().Play(target); }
    static bool IsTweening(const Object* target) {
        return !TweenManager::Instance().TweensOf(target).empty();
    }
};

// Transform shortcuts. A null transform gives a null tween.
ValueTweener<Vector3>* DOMove(Transform* t, Vector3 end, float duration, bool snapping = false);
ValueTweener<Vector3>* DOLocalMove(Transform* t, Vector3 end, float duration,
                                   bool snapping = false);
// axis: 0 x, 1 y, 2 z.
ValueTweener<float>* DOMoveAxis(Transform* t, int axis, float end, float duration, bool local,
                                bool snapping = false);
ValueTweener<Vector3>* DOScale(Transform* t, Vector3 end, float duration);
ValueTweener<float>* DOScaleAxis(Transform* t, int axis, float end, float duration);
ValueTweener<Vector3>* DORotate(Transform* t, Vector3 endEuler, float duration,
                                RotateMode mode = RotateMode::Fast);
ValueTweener<Vector3>* DOLocalRotate(Transform* t, Vector3 endEuler, float duration,
                                     RotateMode mode = RotateMode::Fast);
PathTweener* DOPath(Transform* t, std::vector<Vector3> path, float duration,
                    PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                    int resolution = 10);
PathTweener* DOLocalPath(Transform* t, std::vector<Vector3> path, float duration,
                         PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                         int resolution = 10);
// Punches (local position, local scale, local Euler angles) and shakes of the same.
enum class TransformChannel { LocalPosition, LocalScale, LocalRotation };
ShakeTweener* DOPunch(Transform* t, TransformChannel channel, Vector3 punch, float duration,
                      int vibrato = 10, float elasticity = 1);
ShakeTweener* DOShake(Transform* t, TransformChannel channel, float duration, Vector3 strength,
                      int vibrato = 10, float randomness = 90, bool fadeOut = true);
// Kills the tweens whose target is this object; returns how many.
int DOKill(const Object* target, bool complete = false);

}  // namespace engine
