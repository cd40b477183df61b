// The render system inside a frame loop on the fixed clock: input step, drawing, OnGUI labels
// and the screenshot of a chosen frame.
#include <SDL.h>
#include <unistd.h>

#include <filesystem>

#include "UITest.h"
#include "engine/core/Player.h"
#include "engine/core/Profiler.h"
#include "engine/render/GUI.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UIEventListener.h"

using namespace engine;

namespace {

// Draws a green label in the top-left 100 x 30 pixels, the same area the screenshot test later
// scans for green pixels.
struct FpsLike : Component {
    void OnGUI() override {
        GUIStyle s;
        s.fontSize = 16;
        s.textColor = Color::green();
        GUI::Label(engine::Rect{0, 0, 100, 30}, "FPS:60", s);
    }
};

class Frames : public uitest::UIFixture {
protected:
    // Declared before player, which keeps its address: members are built in order and destroyed in
    // reverse, so the clock outlives the player.
    FixedClock clock;
    Player player{scene, &clock};
    void TearDown() override {
        // Detaches while the player and the base fixture's scene still exist. It also runs after
        // tests that attached nothing or have already detached, so Detach has to accept both.
        RenderSystem::Detach();
        uitest::UIFixture::TearDown();
    }
    // An offscreen kW x kH renderer that rasterises every frame.
    RenderSystem* AttachEveryFrame(bool overlayAllowed = false) {
        RenderSystem::Options o;
        o.backend = RenderBackend::Offscreen;
        o.width = kW;
        o.height = kH;
        // Without this an offscreen system rasterises only the frame it captures, and tests that
        // read pixels after an ordinary frame need every frame drawn.
        o.drawEveryFrame = true;
        o.overlayAllowed = overlayAllowed;
        return RenderSystem::Attach(player, o);
    }
};

TEST_F(Frames, InputStepRoutesSimulatedPointersAndTheChosenFrameIsCaptured) {
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    auto path =
        std::filesystem::temp_directory_path() / ("frames_" + std::to_string(getpid()) + ".png");
    RenderSystem::Options o;
    o.backend = RenderBackend::Offscreen;
    o.width = kW;
    o.height = kH;
    o.screenshotPath = path.string();
    // Frames count from 1, so this is the third RunFrame below: the click handled in the second
    // call records a frameCount of 2.
    o.screenshotFrame = 3;
    RenderSystem* rs = RenderSystem::Attach(player, o);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(Screen::width, kW);
    GameObject* btn =
        Quad(root, "btn", {0, 0, 0}, 40, 40, 0, {255, 255, 255, 255}, true)->gameObject();
    root->AddComponent<FpsLike>();
    std::vector<long> clicks;
    // Stores the frame number of each click, so one vector shows both how many clicks arrived and
    // in which frame.
    UIEventListener::Get(btn)->onClick = [&](GameObject*) { clicks.push_back(Time::frameCount); };

    player.RunFrame();
    // Press and release are both queued before the frame, so a single input step has to turn the
    // pair into one click.
    Input::SimulatePress(Px(0, 0));
    Input::SimulateRelease(Px(0, 0));
    EXPECT_TRUE(clicks.empty()) << "queued until the next input step";
    player.RunFrame();
    EXPECT_EQ(clicks, std::vector<long>{2});
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(kW / 2.0f, kH / 2.0f, 0));
    EXPECT_FALSE(rs->screenshotWritten());
    // Recolouring just before the third frame makes the capture's timing visible: white has red
    // 255, while blue has red 0, so a shot of an earlier state would fail the centre checks.
    btn->GetComponent<UIWidget>()->color = Color::blue();
    player.RunFrame();
    EXPECT_FALSE(Input::GetMouseButtonUp(0)) << "per-frame flags clear";
    ASSERT_TRUE(rs->screenshotWritten());
    Bitmap shot;
    ASSERT_TRUE(ReadPng(path.string(), shot));
    const uint8_t* centre = shot.at(kW / 2, kH / 2);
    EXPECT_EQ(centre[2], 255) << "the frame after the colour change";
    EXPECT_EQ(centre[0], 0);
    int green = 0;
    // Counts pixels with strong green and little red inside the label's rectangle. White fails the
    // red limit, and the loose total of 20 does not depend on exact glyph shapes.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) green += shot.at(x, y)[1] > 150 && shot.at(x, y)[0] < 80;
    EXPECT_GT(green, 20) << "the OnGUI label is drawn on top";
    std::filesystem::remove(path);
    // The file has just been deleted, so if it exists after this fourth frame it must have been
    // written again.
    player.RunFrame();
    EXPECT_FALSE(std::filesystem::exists(path)) << "one screenshot only";
    EXPECT_EQ(rs->renderer().stats().frames, 1) << "only the captured frame was rasterised";
}

TEST_F(Frames, OffscreenCanRasteriseEveryFrame) {
    RenderSystem* rs = AttachEveryFrame();
    UITexture* t = Quad(root, "a", {}, 20, 20, 0, {255, 255, 255, 255});
    player.RunFrame();
    t->color = Color::green();
    player.RunFrame();
    Bitmap b;
    ASSERT_TRUE(rs->renderer().ReadPixels(b));
    EXPECT_EQ(b.at(kW / 2, kH / 2)[1], 255);
    // White also has green 255, so only the zero in red proves that the second frame replaced the
    // first.
    EXPECT_EQ(b.at(kW / 2, kH / 2)[0], 0);
    EXPECT_EQ(rs->renderer().stats().frames, 2);
}

// The profiler's overlay: allowed runs show it (F3 or ShowOverlay), with the frame's figures,
// the UI's draw calls and quads and the object under the pointer; other runs refuse it.
TEST_F(Frames, TheOverlayNamesTheObjectUnderThePointer) {
    RenderSystem* rs = AttachEveryFrame();
    Quad(root, "btn", {0, 0, 0}, 40, 40, 0, {255, 255, 255, 255}, true);
    EXPECT_FALSE(rs->ShowOverlay(true)) << "not allowed in this run";
    Input::SimulateKey(KeyCode::F3);
    player.RunFrame();
    EXPECT_FALSE(rs->overlay().visible());
    EXPECT_TRUE(rs->overlay().lines().empty());

    // Attaches again with the overlay allowed and takes the new pointer, which the checks below
    // use.
    rs = AttachEveryFrame(true);
    Input::SimulateKey(KeyCode::F3);
    Input::SimulateMove(Px(0, 0));
    player.RunFrames(3);
    ASSERT_TRUE(rs->overlay().visible());
    const auto& lines = rs->overlay().lines();
    ASSERT_GE(lines.size(), 4u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the timings
    // after the prefix vary and are left unchecked.
    EXPECT_EQ(lines[0].rfind("frame ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "draw calls 1  quads 1") << "the UI's, before the overlay's own";
    EXPECT_EQ(lines[3], "pointer 100,100: UI_Root/btn");
    // The legend: the frame loop's phases with the most time, at most eight of its eleven.
    const std::vector<std::string> phases = {"input",   "FixedUpdate",  "Start",  "Update",
                                             "tasks",   "LateUpdate",   "draw",   "OnGUI",
                                             "present", "end of frame", "destroy"};
    // Four fixed lines come first, then the eight legend entries, so the legend starts at index 4.
    ASSERT_EQ(lines.size(), 4u + 8u);
    for (size_t i = 4; i < lines.size(); ++i) {
        bool known = false;
        // The added space makes the whole phase name match, not just the beginning of a longer
        // word.
        for (const std::string& p : phases) known = known || lines[i].rfind(p + " ", 0) == 0;
        EXPECT_TRUE(known) << lines[i];
        EXPECT_NE(lines[i].find(" ms"), std::string::npos) << lines[i];
    }
    // The quad reaches 20 units from the centre, so this point misses it. The overlay counts y
    // downwards from the top: 100 + 90 gives 190 and 100 - 90 gives 10.
    Input::SimulateMove(Px(90, 90));
    player.RunFrame();
    EXPECT_EQ(rs->overlay().lines()[3], "pointer 190,10: nothing");
    EXPECT_TRUE(rs->ShowOverlay(false));
    player.RunFrame();
    EXPECT_TRUE(rs->overlay().lines().empty());
    EXPECT_FALSE(profile::Armed()) << "the history stops with the overlay";
}

TEST_F(Frames, TheOverlayScaleFitsTheFrames) {
    struct Case {
        double maxMs, scale;
    } cases[] = {{0, 0.1},   {0.05, 0.1},  {0.095, 0.2}, {3, 5},      {9.5, 33.3},
                 {20, 33.3}, {33.3, 33.3}, {40, 50},     {999, 1000}, {4500, 5000}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ProfilerOverlay::ScaleFor(c.maxMs), c.scale) << c.maxMs;
}

TEST_F(Frames, NullBackEndDrawsNothingButCounts) {
    RenderSystem::Options o;
    o.backend = RenderBackend::Null;
    RenderSystem* rs = RenderSystem::Attach(player, o);
    Quad(root, "a", {}, 10, 10, 0, {255, 255, 255, 255});
    player.RunFrames(2);
    EXPECT_EQ(rs->renderer().stats().frames, 2);
    // Two frames of one quad leave this at 1, so quads describes a single frame, while frames
    // accumulates.
    EXPECT_EQ(rs->renderer().stats().quads, 1);
    RenderSystem::Detach();
    player.RunFrame();  // hooks of a detached system do nothing
    EXPECT_EQ(RenderSystem::Instance(), nullptr);
}

TEST_F(Frames, WindowFallsBackToOffscreenWithoutADisplay) {
    // Tests run with SDL_VIDEODRIVER=offscreen, where SDL can open a window; either way the
    // system must come up with a working renderer of the requested size.
    RenderSystem::Options o;
    o.backend = RenderBackend::Window;
    o.width = 64;
    o.height = 48;
    RenderSystem* rs = RenderSystem::Attach(player, o);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->renderer().width(), 64);
    root->GetComponent<UIRoot>()->manualHeight = 48;
    Quad(root, "a", {}, 20, 20, 0, {255, 0, 0, 255});
    // Asked for before the frame runs, because drawEveryFrame is left at its default here and the
    // pixels are read back afterwards.
    rs->renderer().RequestCapture();
    player.RunFrame();
    Bitmap b;
    ASSERT_TRUE(rs->renderer().ReadPixels(b));
    EXPECT_EQ(b.width, 64);
    EXPECT_EQ(b.at(32, 24)[0], 255);
}

// Both callbacks append to one list, so the tests can check the order between focus and pause
// steps as well as their values.
struct AppProbe : Component {
    std::vector<std::string> got;
    void OnApplicationFocus(bool f) override { got.push_back(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { got.push_back(p ? "pause" : "resume"); }
};

// The window's focus and minimise/restore reach the components as the application's focus and
// pause steps, at the start of the frame after the one that polled them.
TEST_F(Frames, WindowFocusAndMinimiseBecomeFocusAndPauseSteps) {
    // Has to come before Attach, since SDL reads the variable when its video starts. A driver
    // already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RenderSystem::Options o;
    o.backend = RenderBackend::Window;
    o.width = kW;
    o.height = kH;
    RenderSystem* rs = RenderSystem::Attach(player, o);
    ASSERT_NE(rs, nullptr);
    // The options report the back end actually in use, so a fallback to offscreen shows here;
    // without a window there are no window events to test.
    if (rs->options().backend != RenderBackend::Window) GTEST_SKIP() << "no SDL video driver";
    auto* probe = root->AddComponent<AppProbe>();
    player.RunFrame();  // start-up window events
    probe->got.clear();
    for (uint8_t w : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED}) {
        // Only the type and the window event code are set, the rest stays zero. SDL copies the
        // event into its queue, so the local may go out of scope.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = w;
        SDL_PushEvent(&e);
    }
    player.RunFrame();
    EXPECT_TRUE(probe->got.empty()) << "delivered with the next frame";
    player.RunFrame();
    EXPECT_EQ(probe->got, (std::vector<std::string>{"blur", "pause"}));
    EXPECT_FALSE(Application::isFocused);
    EXPECT_TRUE(Application::isPaused);
    for (uint8_t w : {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = w;
        SDL_PushEvent(&e);
    }
    // One frame polls the events and the next delivers them. The probe is not cleared in between,
    // so the expected list still begins with blur and pause.
    player.RunFrames(2);
    EXPECT_EQ(probe->got, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_TRUE(Application::isFocused);
    EXPECT_FALSE(Application::isPaused);
}

}  // namespace
