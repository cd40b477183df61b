/*
 * Keeps one static set of pointer, touch, text and key state for scripts to poll, and passes the
 * same events on to UICamera. Simulated input only collects in queued_; BeginFrame, or Flush
 * between frames, moves the queue out and sends its pointer events through Apply. BeginFrame must
 * run once a frame before scripts read the state, because that is where the previous frame's
 * flags, ended touches and text are cleared.
 */
#include "engine/ui/Input.h"

#include <algorithm>

#include "engine/ui/UICamera.h"

namespace engine {

Touch Input::GetTouch(int index) {
    if (index < 0 || index >= static_cast<int>(touches_.size())) return {};
    return touches_[index];
}

void Input::SimulatePress(Vector2 px, int id) {
    queued_.pointers.push_back({PointerEvent::Kind::Down, id, px});
}
void Input::SimulateMove(Vector2 px, int id) {
    queued_.pointers.push_back({PointerEvent::Kind::Move, id, px});
}
void Input::SimulateRelease(Vector2 px, int id) {
    queued_.pointers.push_back({PointerEvent::Kind::Up, id, px});
}

void Input::SimulateScroll(Vector2 px, float notches) {
    PointerEvent e{PointerEvent::Kind::Scroll, 0, px};
    e.scroll = notches;
    queued_.pointers.push_back(e);
}

void Input::SimulateKey(KeyCode key) { queued_.keys.push_back(static_cast<int>(key)); }

void Input::SimulateText(const std::string& text, bool submit) {
    queued_.text += text;
    queued_.submit = queued_.submit || submit;
}

// With from (0,0), to (100,0) and 4 steps, the moves land on x 25, 50, 75 and 100, and the release
// follows at 100. A step count of zero or less becomes one move straight to the end.
void Input::SimulateDrag(Vector2 from, Vector2 to, int steps, int id) {
    SimulatePress(from, id);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        SimulateMove(from + (to - from) * (static_cast<float>(i) / steps), id);
    SimulateRelease(to, id);
}

void Input::Apply(const PointerEvent& e, int screenHeight) {
    // Events count y from the top, scripts from the bottom: at height 1280, y 100 becomes 1180.
    // UICamera still receives the unflipped event below.
    Vector2 bl{e.position.x, screenHeight - e.position.y};
    if (e.kind == PointerEvent::Kind::Scroll) {
        mousePosition_ = {bl.x, bl.y, 0};
    } else if (e.pointerId == 0) {
        mousePosition_ = {bl.x, bl.y, 0};
        if (e.kind == PointerEvent::Kind::Down) held_ = down_ = true;
        if (e.kind == PointerEvent::Kind::Up) {
            // A release counts only after a press. Both in one frame leave down_ and up_ set with
            // held_ false.
            if (held_) up_ = true;
            held_ = false;
        }
    } else {
        // Pointer ids from 1 up are fingers, so pointer 1 is fingerId 0.
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& t) { return t.fingerId == e.pointerId - 1; });
        if (e.kind == PointerEvent::Kind::Down) {
            // A second press of a known finger restarts its entry, so a finger is not listed
            // twice.
            if (it == touches_.end()) it = touches_.insert(touches_.end(), Touch{e.pointerId - 1});
            it->position = bl;
            it->deltaPosition = {};
            it->phase = TouchPhase::Began;
        } else if (it != touches_.end()) {
            it->deltaPosition = bl - it->position;
            it->position = bl;
            it->phase = e.kind == PointerEvent::Kind::Up ? TouchPhase::Ended : TouchPhase::Moved;
        }
    }
    UICamera::ProcessPointer(e);
}

void Input::BeginFrame(const PlatformEvents& platform, int screenHeight) {
    down_ = up_ = false;
    // Touches that ended last frame are gone; the others stand still until they move.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    inputString_.clear();
    // The queue is emptied before anything is dispatched, so input simulated by a handler waits
    // for the next frame and does not grow the list being walked.
    PlatformEvents q = std::move(queued_);
    queued_ = {};
    for (const PointerEvent& e : platform.pointers) Apply(e, screenHeight);
    for (const PointerEvent& e : q.pointers) Apply(e, screenHeight);
    inputString_ = platform.text + q.text;
    bool submit = platform.submit || q.submit, back = platform.backspace || q.backspace;
    if (!inputString_.empty() || submit || back) UICamera::ProcessText(inputString_, submit, back);
    // Filled before ProcessKey runs, so GetKeyDown already answers for this frame inside key
    // handlers.
    keysDown_ = platform.keys;
    keysDown_.insert(keysDown_.end(), q.keys.begin(), q.keys.end());
    for (int k : platform.keys) UICamera::ProcessKey(k);
    for (int k : q.keys) UICamera::ProcessKey(k);
}

bool Input::GetKeyDown(KeyCode key) {
    return std::find(keysDown_.begin(), keysDown_.end(), static_cast<int>(key)) != keysDown_.end();
}

void Input::Flush(int screenHeight) {
    PlatformEvents q = std::move(queued_);
    queued_ = {};
    for (const PointerEvent& e : q.pointers) Apply(e, screenHeight);
    inputString_ += q.text;
    if (!q.text.empty() || q.submit || q.backspace)
        UICamera::ProcessText(q.text, q.submit, q.backspace);
    for (int k : q.keys) UICamera::ProcessKey(k);
}

void Input::Reset() {
    mousePosition_ = {};
    held_ = down_ = up_ = false;
    touches_.clear();
    inputString_.clear();
    keysDown_.clear();
    queued_ = {};
    UICamera::Reset();
}

}  // namespace engine
