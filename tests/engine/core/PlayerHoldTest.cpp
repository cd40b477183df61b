// Time the frame loop spends held (a debugger stopped the scripts) is not frame time: the
// next frame's delta, the game time and the real time the tasks wait on go on where they were.

#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {
// A clock the test moves by hand.
struct HandClock : Clock {
    double now = 0;
    double Now() override { return now; }
    void IdleUntil(double, const std::function<void()>& onWake) override { onWake(); }
};
}  // namespace

TEST(PlayerHold, HeldTimeIsLeftOutOfFrameTime) {
    struct Case {
        const char* name;
        double held;     // seconds held inside the second frame
        bool hold;       // whether the hold is reported
        float expected;  // the third frame's delta
    } cases[] = {
        {"held for 5 s", 5.0, true, 0.1f},
        {"nested holds count once", 2.0, true, 0.1f},
        // Without the hold the stop would show as one long frame (capped at 1/3 s).
        {"not reported", 5.0, false, 1.0f / 3.0f},
    };
    for (const Case& c : cases) {
        Time::Reset();
        Scene scene;
        HandClock clock;
        Player player(scene, &clock);
        player.uncapped = true;
        player.AddHook(FramePhase::Input, [&] {
            if (Time::frameCount != 2) return;
            if (c.hold) player.BeginHold();
            if (c.hold && std::string(c.name).find("nested") != std::string::npos)
                player.BeginHold();
            clock.now += c.held;
            if (c.hold && std::string(c.name).find("nested") != std::string::npos) player.EndHold();
            if (c.hold) player.EndHold();
        });
        player.RunFrame();
        clock.now += 0.1;
        player.RunFrame();
        double timeBefore = Time::time;
        clock.now += 0.1;
        player.RunFrame();
        EXPECT_FLOAT_EQ(Time::deltaTime, c.expected) << c.name;
        EXPECT_NEAR(Time::time - timeBefore, c.expected, 1e-6) << c.name;
        if (c.hold) {
            EXPECT_NEAR(Time::realtimeSinceStartup, 0.2, 1e-9) << c.name;
        }
    }
}
