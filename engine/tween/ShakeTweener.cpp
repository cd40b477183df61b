/*
 * Adds an offset that begins and ends at zero to a start value and passes the sum to the setter.
 * Punch stores the settings of a fading sine that OffsetAt evaluates on each call, while Shake
 * draws its random points at creation and OffsetAt interpolates between them. Startup reads the
 * start value once, so all loops swing around the same place.
 */
#include "engine/tween/ShakeTweener.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

ShakeTweener::ShakeTweener(Getter get, Setter set, float duration)
    : Tweener(duration), get_(std::move(get)), set_(std::move(set)) {
    ease_ = Ease::Linear;
}

ShakeTweener* ShakeTweener::Punch(Getter get, Setter set, Vector3 punch, float duration,
                                  int vibrato, float elasticity) {
    auto* t = new ShakeTweener(std::move(get), std::move(set), duration);
    t->punch_ = true;
    t->punchVector_ = punch;
    t->vibrato_ = std::max(1, vibrato);
    t->elasticity_ = std::clamp(elasticity, 0.0f, 1.0f);
    return t;
}

ShakeTweener* ShakeTweener::Shake(Getter get, Setter set, Vector3 strength, float duration,
                                  int vibrato, float randomness, bool fadeOut) {
    auto* t = new ShakeTweener(std::move(get), std::move(set), duration);
    // At least two jumps, or no point would lie between the two zeros. A vibrato of 10 over 0.5
    // seconds gives 5 jumps: 4 random points plus both ends.
    int jumps = std::max(2, static_cast<int>(std::lround(std::max(1, vibrato) * duration)));
    std::mt19937 rng(nextSeed++);
    std::uniform_real_distribution<float> turn(-std::fabs(randomness), std::fabs(randomness));
    std::uniform_real_distribution<float> unit(-1, 1);
    float angle = std::uniform_real_distribution<float>(0, 360)(rng);
    t->points_.push_back({});
    for (int i = 1; i < jumps; ++i) {
        // With 5 jumps the strength falls from 0.8 at the first point to 0.2 at the fourth.
        float fade = fadeOut ? 1 - static_cast<float>(i) / jumps : 1;
        angle += 180 + turn(rng);
        float a = angle * kPi / 180;
        t->points_.push_back({std::cos(a) * strength.x * fade, std::sin(a) * strength.y * fade,
                              unit(rng) * strength.z * fade});
    }
    t->points_.push_back({});
    return t;
}

Vector3 ShakeTweener::OffsetAt(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    if (punch_) {
        // vibrato_ counts half waves. With 4, t = 0.375 gives -1 * 0.625, which an elasticity of
        // 0.5 halves to -0.3125.
        float s = std::sin(t * vibrato_ * kPi) * (1 - t);
        if (s < 0) s *= elasticity_;
        return punchVector_ * s;
    }
    if (points_.size() < 2) return {};
    float x = t * (points_.size() - 1);
    // At t = 1, x is the last index; the cap keeps i + 1 in range and the lerp still lands on the
    // last point.
    size_t i = std::min(static_cast<size_t>(x), points_.size() - 2);
    return Vector3::Lerp(points_[i], points_[i + 1], x - i);
}

void ShakeTweener::Startup() {
    if (get_) start_ = get_();
}

void ShakeTweener::ApplyLoop(int, float t, bool) {
    if (!set_) return;
    Vector3 v = start_ + OffsetAt(Eased(t));
    if (snapping_) v = tween_detail::Snap(v);
    set_(v);
}

}  // namespace engine
