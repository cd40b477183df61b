// The window back-end under SDL's offscreen video driver: drawing, capture, and the mapping of
// SDL's events to pointer and text events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/render/SdlRenderer.h"

using namespace engine;

namespace {

// Opens a real 40 by 30 window for each test. The tests push events into SDL's own queue or draw a
// frame, then read what the renderer reports.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A driver already chosen in the environment is kept. The variable has to be set before
        // Open, as SDL reads it when video starts.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        win = SdlRenderer::Open(40, 30, "test");
        if (!win) GTEST_SKIP() << "no SDL video driver";
        PlatformEvents drain;
        // Takes the start-up events off the queue, so a test's first poll returns only what it
        // pushed itself.
        win->PollEvents(drain);  // window-shown and similar start-up events
    }
    std::unique_ptr<SdlRenderer> win;
};

TEST_F(SdlWindow, DrawsAndKeepsTheRequestedFrame) {
    win->BeginFrame(Color::black());
    Quad q;
    q.pos[0] = {10, 10}, q.pos[1] = {30, 10}, q.pos[2] = {30, 20}, q.pos[3] = {10, 20};
    q.color = Color::green();
    win->Draw(q);
    // The clip covers 0 to 5 in both directions and the quad starts at 10,10, so the second draw
    // can't touch any pixel.
    win->SetClip(IntRect{0, 0, 5, 5});
    q.color = Color::red();
    win->Draw(q);  // clipped away entirely
    // The capture is asked for before EndFrame, while the frame can still be read; ReadPixels then
    // returns the kept copy.
    win->RequestCapture();
    win->EndFrame();
    Bitmap b;
    ASSERT_TRUE(win->ReadPixels(b));
    ASSERT_EQ(b.width, 40);
    // The point 20,15 is inside the quad. Full green and no red there shows both that the first
    // draw worked and that the red one was clipped.
    EXPECT_EQ(b.at(20, 15)[1], 255);
    EXPECT_EQ(b.at(20, 15)[0], 0);
    EXPECT_EQ(b.at(2, 2)[1], 0);
    // The clipped quad is counted too: the number is of quads drawn, not of quads visible.
    EXPECT_EQ(win->stats().quads, 2);
}

TEST_F(SdlWindow, EventsBecomePointersTextAndKeys) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = 12, e.button.y = 7;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before each use to keep the last event's values out
    // of the next one's fields.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;  // only the left button presses
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 14, e.motion.y = 9;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 14, e.button.y = 9;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    // Touch positions are fractions of the window: half of 40 by 30 is the pixel 20,15 expected
    // below.
    e.tfinger.x = 0.5f, e.tfinger.y = 0.5f;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_TEXTINPUT;
    strcpy(e.text.text, "中a");
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;  // text, not a key of the toolkit
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = 2;
    e.wheel.y = 2;
    e.wheel.mouseX = 5, e.wheel.mouseY = 6;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);

    PlatformEvents ev;
    win->PollEvents(ev);
    // Twelve events were pushed and six act as pointer events: left down, move, left up, finger
    // down and two wheel turns. The right button adds none.
    ASSERT_EQ(ev.pointers.size(), 6u);
    EXPECT_EQ(ev.pointers[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(ev.pointers[0].position, Vector2(12, 7));
    EXPECT_EQ(ev.pointers[1].kind, PointerEvent::Kind::Move);
    EXPECT_EQ(ev.pointers[2].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(ev.pointers[2].pointerId, 0);
    EXPECT_EQ(ev.pointers[3].kind, PointerEvent::Kind::Down);
    // The mouse is pointer 0, so finger 3 becomes 4 and even finger 0 can't be taken for the
    // mouse.
    EXPECT_EQ(ev.pointers[3].pointerId, 4) << "touches are finger + 1";
    EXPECT_EQ(ev.pointers[3].position, Vector2(20, 15)) << "normalised to pixels";
    EXPECT_EQ(ev.pointers[4].kind, PointerEvent::Kind::Scroll);
    EXPECT_EQ(ev.pointers[4].position, Vector2(5, 6)) << "the wheel acts where the mouse is";
    EXPECT_EQ(ev.pointers[4].scroll, 2);
    EXPECT_EQ(ev.pointers[5].scroll, -1) << "a flipped wheel turns the other way";
    EXPECT_EQ(ev.text, "中a");
    // Return has two effects: it sets `submit` and also appears in `keys`. The letter a appears in
    // neither, only as typed text.
    EXPECT_TRUE(ev.submit);
    EXPECT_EQ(ev.keys, (std::vector<int>{static_cast<int>(KeyCode::Return),
                                         static_cast<int>(KeyCode::Escape)}))
        << "Return also as a key; the back button is Escape";
    EXPECT_TRUE(ev.quit);
}

// Focus and minimise/restore become the application's focus and pause changes, each change
// once however often the window repeats it.
TEST_F(SdlWindow, WindowStateBecomesFocusAndPause) {
    // Eight window events give four changes: the repeats of focus lost, minimised and restored are
    // dropped, and a moved window changes neither state.
    const uint8_t sequence[] = {
        SDL_WINDOWEVENT_FOCUS_LOST,   SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED,
        SDL_WINDOWEVENT_MINIMIZED,    SDL_WINDOWEVENT_RESTORED,   SDL_WINDOWEVENT_RESTORED,
        SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MOVED,
    };
    for (uint8_t w : sequence) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = w;
        SDL_PushEvent(&e);
    }
    SDL_Event e{};
    // The mobile background and foreground events feed the same pause state, which was false again
    // after the restore, so they add one more true and false pair.
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);
    e.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
    PlatformEvents ev;
    win->PollEvents(ev);
    using K = AppEvent::Kind;
    EXPECT_EQ(ev.app, (std::vector<AppEvent>{{K::Focus, false},
                                             {K::Pause, true},
                                             {K::Pause, false},
                                             {K::Focus, true},
                                             {K::Pause, true},
                                             {K::Pause, false}}));
}

}  // namespace
