/*
 * Runs the ShowFPS component on a fixed clock and records what it draws. The drawLabel hook is
 * replaced by one that stores the text, rectangle and style of each label, so the tests can count
 * changes in the text and check the last look. AppConst's two flags decide whether labels appear,
 * and they are set before the component is added.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "shell/boot/ShowFPS.h"
#include "shell/env/AppConst.h"
#include "shell/env/Wiring.h"

using namespace engine;

namespace {

class ShowFpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConst::Reset();
        Time::Reset();
        // The hook captures this fixture by pointer, so TearDown has to clear it before the
        // fixture is destroyed.
        Wiring::Get().drawLabel = [this](const Rect& r, const std::string& text, int size,
                                         const Color& color) {
            drawn.push_back(text);
            rect = r;
            style = ShowFPS::TextStyle{size, color};
        };
    }
    void TearDown() override {
        Wiring::Get().drawLabel = nullptr;
        AppConst::Reset();
    }
    Scene scene;
    FixedClock clock{1.0 / 60.0};
    Player player{scene, &clock};
    std::vector<std::string> drawn;
    Rect rect;
    ShowFPS::TextStyle style;
};

TEST_F(ShowFpsTest, DebugLabelStartsAtZeroAndChangesAtMostTwicePerSecond) {
    AppConst::DebugMode = true;
    AppConst::IsShowFps = true;
    GameObject::Create("fps")->AddComponent<ShowFPS>();
    player.RunFrames(180);  // three seconds at 60 frames per second
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), "FPS:0.00");
    int changes = 0;
    // Each comparison adds 0 or 1. Three seconds at two changes a second allow at most 6, and at
    // least one is needed to leave the opening 0.00.
    for (size_t i = 1; i < drawn.size(); ++i) changes += drawn[i] != drawn[i - 1];
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, 6);
    EXPECT_EQ(drawn.back(), "FPS:60.00");
    EXPECT_EQ(rect, (Rect{0, 0, 200, 200}));
    EXPECT_EQ(style.fontSize, 40);
    EXPECT_EQ(style.textColor, (Color{0, 1, 0, 1}));
}

TEST_F(ShowFpsTest, NothingIsDrawnOutsideDebugModeOrWhenSwitchedOff) {
    // The remaining combination, both flags on, is the test above.
    struct Case {
        bool debug, show;
    } cases[] = {{false, true}, {false, false}, {true, false}};
    for (auto c : cases) {
        drawn.clear();
        AppConst::DebugMode = c.debug;
        AppConst::IsShowFps = c.show;
        auto go = GameObject::Create("fps");
        go->AddComponent<ShowFPS>();
        player.RunFrames(40);
        AppConst::IsShowFps = true;  // turning it on later changes nothing without debug
        player.RunFrames(5);
        // The list covers all 45 frames of the case, and with debug on at least one label must
        // have been drawn in them.
        if (c.debug) {
            EXPECT_FALSE(drawn.empty());
        } else {
            EXPECT_TRUE(drawn.empty());
        }
        // Removed at once, so that this case's component cannot draw into the next case's list.
        scene.DestroyImmediate(go.get());
    }
}

}  // namespace
