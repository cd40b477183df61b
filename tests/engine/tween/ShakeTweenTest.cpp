/*
 * Checks that punch and shake tweens displace a channel within their strength and leave it at its
 * starting value. Both tests sample the transform after every small step, because the interesting
 * values lie between start and end. The shake test also depends on the static seed, which has to
 * be set before each DOShake.
 */
#include "TweenFixture.h"

using namespace engine;

TEST_F(TweenTest, PunchSwingsOutAndComesBack) {
    struct Case {
        float elasticity;
        bool swingsBack;
    };
    const Case cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        Transform* t = NewTransform();
        t->setLocalScale({1, 1, 1});
        Ref<ShakeTweener> p(
            DOPunch(t, TransformChannel::LocalScale, {0.5f, 0.5f, 0}, 1, 4, c.elasticity));
        float most = 0, least = 0;
        for (int i = 0; i < 100; ++i) {
            // 100 steps of 0.01 s cover the whole 1 s punch; the two extra steps below absorb
            // rounding.
            Step(1, 0.01f);
            float d = t->localScale().x - 1;
            most = std::max(most, d);
            least = std::min(least, d);
            EXPECT_FLOAT_EQ(t->localScale().z, 1);  // no punch on z
        }
        Step(2, 0.01f);
        SCOPED_TRACE(c.elasticity);
        ExpectNear(t->localScale(), {1, 1, 1});
        EXPECT_GT(most, 0.3f);
        EXPECT_LE(most, 0.5f);
        // With elasticity 1 the scale must dip below 0.95 at some point, with 0 it must not.
        EXPECT_EQ(least < -0.05f, c.swingsBack);
        EXPECT_FALSE(p->IsActive());
    }
}

TEST_F(TweenTest, ShakeStaysWithinStrengthAndEndsWhereItStarted) {
    auto run = [&](uint32_t seed, bool fadeOut) {
        ShakeTweener::nextSeed = seed;
        Transform* t = NewTransform();
        t->setLocalPosition({5, 5, 0});
        DOShake(t, TransformChannel::LocalPosition, 1, {2, 1, 0}, 10, 90, fadeOut);
        std::vector<Vector3> seen;
        for (int i = 0; i < 20; ++i) {
            Step(1, 0.05f);
            seen.push_back(t->localPosition());
        }
        Step(2, 0.05f);
        ExpectNear(t->localPosition(), {5, 5, 0});
        return seen;
    };
    auto a = run(7, true);
    auto b = run(7, true);
    auto c = run(8, true);
    EXPECT_EQ(a, b);  // the same seed shakes the same way
    EXPECT_NE(a, c);
    float early = 0, late = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        Vector3 off = a[i] - Vector3{5, 5, 0};
        EXPECT_LE(std::fabs(off.x), 2 + 1e-4f);
        EXPECT_LE(std::fabs(off.y), 1 + 1e-4f);
        EXPECT_EQ(off.z, 0);
        (i < a.size() / 2 ? early : late) =
            std::max(i < a.size() / 2 ? early : late, off.magnitude());
    }
    EXPECT_GT(early, late);  // fading out
    auto steady = run(7, false);
    float lateSteady = 0;
    // The last two samples are left out, since even a steady shake returns to its start. Of 20
    // samples this reads 10 to 17.
    for (size_t i = steady.size() / 2; i + 2 < steady.size(); ++i)
        lateSteady = std::max(lateSteady, (steady[i] - Vector3{5, 5, 0}).magnitude());
    EXPECT_GT(lateSteady, late);
}
