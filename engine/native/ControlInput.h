#pragma once
// `shell --control`: lines "ObjectName Method text" read from a file descriptor (standard
// input) and delivered as engine messages, so that a person or a test can inject what the
// native side would send (a login or payment result). Lines "@focus true|false" and
// "@pause true|false" report the application's focus and pause changes as a window would.
// Further "@" lines drive a scripted session (each needs its receiver, else it is refused):
//   @tap T, @press T, @move T, @release T   pointer at T: an object path ("UI_Root/Login/btn")
//                                           or pixels "x,y" (origin top-left); a tap presses
//                                           now and releases at the next poll
//   @text STRING                            typed text for the selected input field
//   @screenshot FILE                        a PNG of this frame
//   @wait N                                 hold the lines after it for N polls (frames)
//   @waitfor PATH [N]                       hold them until PATH is an active object (at most
//                                           N frames, default 1200; then a warning, and on)
//   @quit                                   quit as the window's close button does
//   # text                                  a comment
// Polled once per frame, never blocking:
//
//   engine::native::ControlInput control;              // fd 0
//   control.onFocus = [&](bool f) { player.PostFocus(f); };
//   control.onPause = [&](bool p) { player.PostPause(p); };
//   player.AddHook(engine::FramePhase::Input, [&] { control.Poll(); });

#include <deque>
#include <functional>
#include <string>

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

    // Receivers of the "@focus" and "@pause" lines (without one such a line is refused).
    std::function<void(bool)> onFocus;
    std::function<void(bool)> onPause;

    enum class Pointer { Press, Move, Release };
    // "@press/@move/@release/@tap TARGET": false when the target is not found.
    std::function<bool(Pointer, const std::string& target)> onPointer;
    std::function<void(const std::string&)> onText;
    std::function<void(const std::string&)> onScreenshot;
    std::function<void()> onQuit;
    // "@waitfor PATH": whether PATH names an active object now.
    std::function<bool(const std::string&)> isReady;

    // Lines read but held back by a wait.
    size_t held() const { return queue_.size(); }

private:
    // "@focus on" / "@pause on" and the session lines; false (with a warning) when malformed
    // or unreceived.
    bool DeliverAppEvent(const std::string& line);
    bool DeliverLine(Scene& scene, const std::string& line);
    // Delivers queued lines until a wait holds the rest.
    int Drain(Scene& scene);
    // True while a wait holds the queue (counts the wait down once per poll).
    bool Waiting();
    int fd_;
    bool closed_ = false;
    std::string pending_;
    std::deque<std::string> queue_;
    long waitPolls_ = 0;         // "@wait": polls left
    std::string waitFor_;        // "@waitfor": the path
    long waitForLeft_ = 0;       // polls before giving up on it
    bool releasePending_ = false;  // a tap's release, due at the next poll
    std::string releaseTarget_;
};

}  // namespace engine::native
