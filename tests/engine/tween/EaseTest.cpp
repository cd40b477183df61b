/*
 * Checks the easing curves, which turn a time from 0 to 1 into a progress value, by their end
 * points, by known values and by how far they overshoot.
 */
#include <gtest/gtest.h>

#include "engine/tween/Ease.h"

using namespace engine;

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Relies on the Ease values running from 0 to kEaseCount - 1 without gaps.
    for (int i = 0; i < kEaseCount; ++i) {
        Ease e = static_cast<Ease>(i);
        EXPECT_NEAR(EaseEvaluate(e, 0), 0.0f, 1e-5) << EaseName(e);
        EXPECT_NEAR(EaseEvaluate(e, 1), 1.0f, 1e-5) << EaseName(e);
    }
}

TEST(EaseTest, KnownPoints) {
    struct Case {
        Ease e;
        float t;
        float want;
    };
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},       {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},       {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},   {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InQuint, 0.5f, 0.03125f},    {Ease::InSine, 0.5f, 0.29289322f},
        {Ease::OutSine, 0.5f, 0.70710678f}, {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, 0.03125f},     {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.5f, 0.13397460f},  {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},  {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::InBack, 0.5f, -0.0876975f},  // dips below the start
        {Ease::OutBack, 0.5f, 1.0876975f},  // overshoots the end
    };
    // An Out curve is the In curve turned round, 1 - in(1 - t), so the values at 0.5 pair up: 0.25
    // with 0.75 for Quad, 0.234375 with 0.765625 for Bounce.
    for (const auto& c : cases)
        EXPECT_NEAR(EaseEvaluate(c.e, c.t), c.want, 1e-5) << EaseName(c.e) << " at " << c.t;
}

TEST(EaseTest, ElasticOvershootsAndBackUsesItsOvershoot) {
    float peak = 0;
    // Takes the highest of 99 samples, as the curve swings past 1 and then back.
    for (int i = 1; i < 100; ++i) peak = std::max(peak, EaseEvaluate(Ease::OutElastic, i / 100.0f));
    EXPECT_GT(peak, 1.2f);
    // With s = 0, t * t * ((s + 1) * t - s) shrinks to t cubed, and 0.5 gives 0.125.
    EXPECT_NEAR(EaseEvaluate(Ease::InBack, 0.5f, 0), 0.125f, 1e-6);  // no overshoot: cubic
}
