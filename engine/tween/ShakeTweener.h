#pragma once
// Punches and shakes: the value moves away from where it started and comes back to it, along
// a fixed curve (punch) or a random zig-zag (shake). The curve is sampled at the eased
// progress (default ease Linear), so the tween ends exactly at its start value.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/Tweener.h"

namespace engine {

class ShakeTweener : public Tweener {
public:
    using Getter = std::function<Vector3()>;
    using Setter = std::function<void(Vector3)>;

    // Swings towards `punch` and back `vibrato` times, each swing smaller; elasticity 0..1 is
    // how far it swings past the start on the way back.
    static ShakeTweener* Punch(Getter get, Setter set, Vector3 punch, float duration, int vibrato,
                               float elasticity);
    // Jumps `vibrato` times per second to points within `strength` of the start, each
    // direction turned about 180 degrees (give or take `randomness`) from the last, in the
    // x-y plane (z takes a random share of strength.z); fadeOut shrinks the jumps to zero.
    static ShakeTweener* Shake(Getter get, Setter set, Vector3 strength, float duration,
                               int vibrato, float randomness, bool fadeOut);
    // The offset from the start at progress t (0..1).
    Vector3 OffsetAt(float t) const;
    // Seed of the next shake's random sequence (tests make shakes repeatable).
    static inline uint32_t nextSeed = 1;

protected:
    void Startup() override;
    void ApplyLoop(int loop, float t, bool) override;
    void Release() override {
        Tweener::Release();
        get_ = nullptr;
        set_ = nullptr;
    }
    Tweener& From(bool) override { return *this; }

private:
    ShakeTweener(Getter get, Setter set, float duration);
    Getter get_;
    Setter set_;
    Vector3 start_{};
    // Punch: the swing shape. Shake: points at even spacing, first and last at zero.
    bool punch_ = false;
    Vector3 punchVector_{};
    int vibrato_ = 10;
    float elasticity_ = 1;
    std::vector<Vector3> points_;
};

}  // namespace engine
