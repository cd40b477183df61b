#pragma once
// Pointer state as scripts read it, in the engine's convention: pixels with the origin at the
// bottom-left of the screen. The mouse is button 0; touches are separate. The render system
// feeds it from the window's events once per frame; tests feed it with the Simulate* calls,
// which take effect at the next frame's input step (or at once through Flush).

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

class Input {
public:
    static Vector3 mousePosition() { return mousePosition_; }
    static bool GetMouseButton(int button) { return button == 0 && held_; }
    static bool GetMouseButtonDown(int button) { return button == 0 && down_; }
    static bool GetMouseButtonUp(int button) { return button == 0 && up_; }
    static int touchCount() { return static_cast<int>(touches_.size()); }
    static Touch GetTouch(int index);
    static bool touchSupported() { return true; }
    static inline bool multiTouchEnabled = true;
    // Text typed this frame (UTF-8).
    static const std::string& inputString() { return inputString_; }
    // Whether the key was pressed this frame (the window's keys and the simulated ones).
    static bool GetKeyDown(KeyCode key);

    // Synthetic pointer (pixels, origin top-left like the window's events; id 0 is the mouse).
    static void SimulatePress(Vector2 px, int pointerId = 0);
    static void SimulateMove(Vector2 px, int pointerId = 0);
    static void SimulateRelease(Vector2 px, int pointerId = 0);
    static void SimulateText(const std::string& text, bool submit = false);
    // Mouse wheel at `px`, `notches` away from the user; a key press.
    static void SimulateScroll(Vector2 px, float notches);
    static void SimulateKey(KeyCode key);
    // Press at `from`, move in `steps` equal steps to `to`, release there (all queued).
    static void SimulateDrag(Vector2 from, Vector2 to, int steps = 4, int pointerId = 0);

    // One frame's input step: clears the per-frame flags, applies the window's and the queued
    // synthetic events, and routes pointers, text and keys to the UI (UICamera). Called by the
    // render system.
    static void BeginFrame(const PlatformEvents& platform, int screenHeight);
    // Applies queued synthetic events now (tests without a frame loop).
    static void Flush(int screenHeight);
    // Forgets all state and queued events.
    static void Reset();

private:
    static void Apply(const PointerEvent& e, int screenHeight);
    static inline Vector3 mousePosition_{};
    static inline bool held_ = false, down_ = false, up_ = false;
    static inline std::vector<Touch> touches_;
    static inline std::string inputString_;
    static inline std::vector<int> keysDown_;
    static inline PlatformEvents queued_;
};

}  // namespace engine
