/*
 * Turns linear progress t, normally 0 to 1, into eased progress by one formula per curve. The In
 * curves start slowly, the Out curves mirror them, and the InOut curves join two half-size pieces
 * at t = 0.5. The parameter s is the overshoot of the Back curves and the amplitude of the Elastic
 * ones; period matters to Elastic alone. Nothing clamps t, and no state is kept between calls.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2 * kPi;

// Four parabolas of equal steepness, each shifted to its own low point. They meet at height 1: the
// second is centred on 1.5/2.75 with its edges 0.5/2.75 away, giving 0.25 + 0.75 = 1.
float OutBounce(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
float InBounce(float t) { return 1 - OutBounce(1 - t); }

// Elastic phase offset for amplitude a and period p (a below 1 is raised to 1).
float ElasticShift(float& a, float p) {
    if (a < 1) {
        a = 1;
        return p / 4;
    }
    return p / kTwoPi * std::asin(1 / a);
}
}  // namespace

const char* EaseName(Ease e) {
    // Indexed by the enum's number, so the order here must follow the enum and the table must hold
    // at least kEaseCount entries.
    static const char* names[] = {
        "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
        "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
        "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
        "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
        "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
        "OutBounce",  "InOutBounce"};
    int i = static_cast<int>(e);
    return i >= 0 && i < kEaseCount ? names[i] : "?";
}

float EaseEvaluate(Ease e, float t, float s, float period) {
    switch (e) {
        case Ease::Unset:
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -0.5f * (std::cos(kPi * t) - 1);
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return -t * (t - 2);
        case Ease::InOutQuad:
            // Doubling t gives each half its own 0 to 1 range: 0.25 becomes 0.5 and yields 0.125,
            // while 0.75 becomes 1.5, then 0.5, and yields 0.875.
            t *= 2;
            if (t < 1) return 0.5f * t * t;
            t -= 1;
            return -0.5f * (t * (t - 2) - 1);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            t -= 1;
            return t * t * t + 1;
        case Ease::InOutCubic:
            t *= 2;
            if (t < 1) return 0.5f * t * t * t;
            t -= 2;
            return 0.5f * (t * t * t + 2);
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            t -= 1;
            return -(t * t * t * t - 1);
        case Ease::InOutQuart:
            t *= 2;
            if (t < 1) return 0.5f * t * t * t * t;
            t -= 2;
            return -0.5f * (t * t * t * t - 2);
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::OutQuint:
            t -= 1;
            return t * t * t * t * t + 1;
        case Ease::InOutQuint:
            t *= 2;
            if (t < 1) return 0.5f * t * t * t * t * t;
            t -= 2;
            return 0.5f * (t * t * t * t * t + 2);
        case Ease::InExpo:
            // The power alone would start at 2^-10, about 0.001, so the zero end is pinned.
            return t == 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
        case Ease::OutExpo:
            return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            if (t == 0) return 0;
            if (t == 1) return 1;
            t *= 2;
            if (t < 1) return 0.5f * std::pow(2.0f, 10 * (t - 1));
            return 0.5f * (2 - std::pow(2.0f, -10 * (t - 1)));
        case Ease::InCirc:
            // The square root needs t within -1 to 1; beyond that the result is NaN.
            return -(std::sqrt(1 - t * t) - 1);
        case Ease::OutCirc:
            t -= 1;
            return std::sqrt(1 - t * t);
        case Ease::InOutCirc:
            t *= 2;
            if (t < 1) return -0.5f * (std::sqrt(1 - t * t) - 1);
            t -= 2;
            return 0.5f * (std::sqrt(1 - t * t) + 1);
        case Ease::InElastic: {
            if (t == 0) return 0;
            if (t == 1) return 1;
            // A period of 0 selects the default of 0.3.
            float p = period == 0 ? 0.3f : period, a = s;
            float shift = ElasticShift(a, p);
            t -= 1;
            return -(a * std::pow(2.0f, 10 * t) * std::sin((t - shift) * kTwoPi / p));
        }
        case Ease::OutElastic: {
            if (t == 0) return 0;
            if (t == 1) return 1;
            float p = period == 0 ? 0.3f : period, a = s;
            float shift = ElasticShift(a, p);
            return a * std::pow(2.0f, -10 * t) * std::sin((t - shift) * kTwoPi / p) + 1;
        }
        case Ease::InOutElastic: {
            if (t == 0) return 0;
            if (t == 1) return 1;
            float p = period == 0 ? 0.3f * 1.5f : period, a = s;
            float shift = ElasticShift(a, p);
            // Now t runs from -1 to 1, and both branches give 0.5 at the middle.
            t = t * 2 - 1;
            if (t < 0)
                return -0.5f * (a * std::pow(2.0f, 10 * t) * std::sin((t - shift) * kTwoPi / p));
            return a * std::pow(2.0f, -10 * t) * std::sin((t - shift) * kTwoPi / p) * 0.5f + 1;
        }
        case Ease::InBack:
            // Goes below zero early on: with s = 1 and t = 0.25 the result is -0.03125.
            return t * t * ((s + 1) * t - s);
        case Ease::OutBack:
            t -= 1;
            return t * t * ((s + 1) * t + s) + 1;
        case Ease::InOutBack:
            // Each half is drawn at half height, which would halve the overshoot; the larger s
            // makes up for it.
            s *= 1.525f;
            t *= 2;
            if (t < 1) return 0.5f * (t * t * ((s + 1) * t - s));
            t -= 2;
            return 0.5f * (t * t * ((s + 1) * t + s) + 2);
        case Ease::InBounce:
            return InBounce(t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // At t = 0.25 this is InBounce(0.5) * 0.5, about 0.117, and t = 0.75 gives the
            // mirrored 0.883.
            return t < 0.5f ? InBounce(t * 2) * 0.5f : OutBounce(t * 2 - 1) * 0.5f + 0.5f;
    }
    // Reached only by a value outside the listed cases, which is treated as linear.
    return t;
}

}  // namespace engine
