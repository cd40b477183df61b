#pragma once
// `shell --control`: lines "ObjectName Method text" read from a file descriptor (standard
// input) and delivered as engine messages, so that a person or a test can inject what the
// native side would send (a login or payment result). Lines starting with "@" act as the
// window and the player would (pixels from the top-left of the screen):
//   @focus true|false, @pause true|false   focus and pause changes
//   @tap X Y                               press and release at a point
//   @press X Y, @move X Y, @release X Y    one pointer event each
//   @drag X1 Y1 X2 Y2 MS                   press, moves over MS milliseconds of frames, release
//   @key NAME|CODE                         Return, Escape, Backspace, Tab, Space, Delete, Up,
//                                          Down, Left, Right, or a key code number
//   @text TEXT                             typed text (the rest of the line)
//   @screenshot FILE                       a PNG of the next frame drawn
//   @overlay on|off                        the frame profiler's overlay (debug runs)
//   @dump [OBJECT_PATH] FILE               the scene (or one object and what is below it) as
//                                          JSON: objects, components, bound variables, widget
//                                          rectangles (docs/debugging.md)
//   @set OBJECT_PATH.Component.field VALUE a bound variable set as a script would (VALUE: JSON,
//                                          or any other text as a string)
// Each applies at the next frame and logs one line. A pointer line may name an object instead
// of a point ("@tap LoginPanel(Clone)/box/btnLogin": the centre of its widget). A scripted
// session also has:
//   @wait FRAMES                           hold the lines after it for that many frames
//   @waitfor OBJECT_PATH [FRAMES]          hold them until the object is active (at most
//                                          FRAMES, default 1200; then a warning, and on;
//                                          with frameSecondsFloor, no sooner than FRAMES of
//                                          that length)
//   @quit                                  quit, as the window's close button does
//   # text                                 a comment
// Polled once per frame, never blocking:
//
//   engine::native::ControlInput control;              // fd 0
//   control.onFocus = [&](bool f) { player.PostFocus(f); };
//   control.onPause = [&](bool p) { player.PostPause(p); };
//   player.AddHook(engine::FramePhase::Input, [&] { control.Poll(); });

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace engine::native {

class ControlInput {
public:
    explicit ControlInput(int fd = 0);
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    // Reads what is available and delivers every complete line to the current scene.
    // Returns the number of messages delivered.
    int Poll();
    int Poll(Scene& scene);
    // Delivers one message line; false (with a warning) when it is malformed or nobody
    // received it.
    static bool Deliver(Scene& scene, const std::string& line);
    bool closed() const { return closed_; }

    // Receivers of the "@" lines (without one such a line is refused).
    enum class Pointer { Press, Move, Release };
    std::function<void(bool)> onFocus;
    std::function<void(bool)> onPause;
    std::function<void(Pointer, float x, float y)> onPointer;
    std::function<void(int key)> onKey;
    std::function<void(const std::string&)> onText;
    std::function<void(const std::string&)> onScreenshot;
    // "@overlay": false when this run cannot show it (the warning names why).
    std::function<bool(bool on, std::string& why)> onOverlay;
    // "@dump": the object path ("" for the whole scene) and the file. True when written, with
    // `detail` saying what was; false with `detail` saying why not.
    std::function<bool(const std::string& path, const std::string& file, std::string& detail)>
        onDump;
    // "@set": the variable's path and the value as written. True when set, with `detail` the
    // value read back; false with `detail` naming what was wrong.
    std::function<bool(const std::string& target, const std::string& value, std::string& detail)>
        onSet;
    std::function<void()> onQuit;
    // Object paths of pointer lines: the screen point (pixels from the top-left) of an active
    // object, false when there is none.
    std::function<bool(const std::string& path, float& x, float& y)> locate;
    // "@waitfor": whether the path names an active object now.
    std::function<bool(const std::string& path)> isReady;
    // Seconds a frame counts for at least when "@waitfor" gives up: where frames run unpaced
    // (shell --fast: 1/60), a wait on what takes real time (a download, the server) lasts as
    // long as its frames would at that rate, however fast the frames go. 0: frames only.
    double frameSecondsFloor = 0;
    // Lines read but held back by a wait.
    size_t held() const { return queue_.size(); }
    // The frames that still have pointer steps to come (a drag has one per frame).
    size_t pendingSteps() const { return steps_.size(); }

    // Lines come from whoever feeds the input: every count and duration is bounded before it
    // sizes anything, and a line beyond a bound is refused with a warning like a malformed one.
    // Bounds: frame counts of "@wait" and "@waitfor", the duration of a drag (ten
    // minutes at 60 frames a second), pointer coordinates (pixels, either sign) and the pointer
    // steps pending at once over all drags. "@dump" and "@set" carry no counts: what a dump
    // writes is bounded by its receiver (objects, depth, text; docs/debugging.md), a value by
    // the line's length.
    static constexpr long kMaxFrames = 36000;
    static constexpr float kMaxDragMs = 600000;
    static constexpr float kMaxCoordinate = 1e6f;
    static constexpr size_t kMaxPendingSteps = 1000000;

private:
    // An "@" line, handed to its verb's handler; false (with a warning) when malformed or
    // unreceived.
    bool DeliverAppEvent(const std::string& line);
    struct AppLine;
    bool PointerLine(const AppLine& l);  // @tap, @press, @move, @release
    bool DragLine(const AppLine& l);
    bool KeyLine(const AppLine& l);
    bool TextLine(const AppLine& l);
    bool WaitLine(const AppLine& l);
    bool WaitForLine(const AppLine& l);
    bool QuitLine(const AppLine& l);
    bool ScreenshotLine(const AppLine& l);
    bool OverlayLine(const AppLine& l);  // @overlay on|off
    bool DumpLine(const AppLine& l);     // @dump [OBJECT_PATH] FILE
    bool SetLine(const AppLine& l);      // @set OBJECT_PATH.Component.field VALUE
    bool SwitchLine(const AppLine& l);   // @focus, @pause
    bool DeliverLine(Scene& scene, const std::string& line);
    void RunSteps();
    std::string TooManySteps() const;
    // True while a wait holds the lines (counts it down once per poll).
    bool Waiting();
    struct Step {
        Pointer kind;
        float x, y;
    };
    int fd_;
    bool closed_ = false;
    std::string pending_;
    std::deque<std::vector<Step>> steps_;                 // per coming frame
    size_t stepCount_ = 0;                                // steps in steps_
    std::deque<std::string> queue_;                       // lines read and not yet delivered
    long waitPolls_ = 0;                                  // "@wait": polls left
    std::string waitFor_;                                 // "@waitfor": the path
    long waitForLeft_ = 0;                                // polls before giving up on it
    std::chrono::steady_clock::time_point waitForUntil_;  // and not before (frameSecondsFloor)
};

}  // namespace engine::native
