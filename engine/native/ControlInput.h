#pragma once
// `shell --control`: lines "ObjectName Method text" read from a file descriptor (standard
// input) and delivered as engine messages, so that a person or a test can inject what the
// native side would send (a login or payment result). Polled once per frame, never blocking:
//
//   engine::native::ControlInput control;              // fd 0
//   player.AddHook(engine::FramePhase::Input, [&] { control.Poll(); });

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
    // Delivers one line; false (with a warning) when it is malformed or nobody received it.
    static bool Deliver(Scene& scene, const std::string& line);
    bool closed() const { return closed_; }

private:
    int fd_;
    bool closed_ = false;
    std::string pending_;
};

}  // namespace engine::native
