#pragma once
// `shell --control`: lines "ObjectName Method text" read from a file descriptor (standard
// input) and delivered as engine messages, so that a person or a test can inject what the
// native side would send (a login or payment result). Lines "@focus true|false" and
// "@pause true|false" report the application's focus and pause changes as a window would.
// Polled once per frame, never blocking:
//
//   engine::native::ControlInput control;              // fd 0
//   control.onFocus = [&](bool f) { player.PostFocus(f); };
//   control.onPause = [&](bool p) { player.PostPause(p); };
//   player.AddHook(engine::FramePhase::Input, [&] { control.Poll(); });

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

private:
    // "@focus on" / "@pause on"; false (with a warning) when malformed or unreceived.
    bool DeliverAppEvent(const std::string& line);
    bool DeliverLine(Scene& scene, const std::string& line);
    int fd_;
    bool closed_ = false;
    std::string pending_;
};

}  // namespace engine::native
