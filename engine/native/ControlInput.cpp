#include "engine/native/ControlInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine::native {

namespace {
// A line longer than this without a newline is dropped rather than kept growing.
constexpr size_t kMaxLine = 64 * 1024;
}

ControlInput::ControlInput(int fd) : fd_(fd) {}

ControlInput::~ControlInput() = default;

int ControlInput::Poll() {
    Scene* scene = Scene::Current();
    return scene ? Poll(*scene) : 0;
}

int ControlInput::Poll(Scene& scene) {
    if (closed_) return 0;
    char buf[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (!(p.revents & (POLLIN | POLLHUP))) {
            closed_ = true;
            break;
        }
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closed_ = true;
            break;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
    int delivered = 0;
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = pending_.substr(start, nl - start);
        if (DeliverLine(scene, line)) ++delivered;
    }
    pending_.erase(0, start);
    if (pending_.size() > kMaxLine) {
        Log::Warning("control: line too long, dropped");
        pending_.clear();
    }
    // The last line may lack its newline when the input ends.
    if (closed_ && !pending_.empty()) {
        if (DeliverLine(scene, pending_)) ++delivered;
        pending_.clear();
    }
    return delivered;
}

bool ControlInput::DeliverLine(Scene& scene, const std::string& line) {
    if (!line.empty() && line[0] == '@') return DeliverAppEvent(line);
    return Deliver(scene, line);
}

bool ControlInput::DeliverAppEvent(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t sp = line.find(' ');
    std::string what = line.substr(0, sp);
    std::string arg = sp == std::string::npos ? std::string() : line.substr(line.find_first_not_of(' ', sp));
    bool on = arg == "true" || arg == "1";
    bool valid = on || arg == "false" || arg == "0";
    const std::function<void(bool)>* to = what == "@focus" ? &onFocus : what == "@pause" ? &onPause : nullptr;
    if (!to || !valid) {
        Log::Warning("control: expected \"@focus true|false\" or \"@pause true|false\", got \"" + line + "\"");
        return false;
    }
    if (!*to) {
        Log::Warning("control: nothing receives \"" + what + "\" here");
        return false;
    }
    (*to)(on);
    return true;
}

bool ControlInput::Deliver(Scene& scene, const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) return false;
    size_t a = line.find(' ');
    if (a == std::string::npos || a == 0) {
        Log::Warning("control: expected \"ObjectName Method text\", got \"" + line + "\"");
        return false;
    }
    size_t b = line.find(' ', a + 1);
    std::string object = line.substr(0, a);
    std::string method = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string text = b == std::string::npos ? std::string() : line.substr(b + 1);
    if (method.empty()) {
        Log::Warning("control: expected \"ObjectName Method text\", got \"" + line + "\"");
        return false;
    }
    // The scene warns about an unknown object or method itself.
    return scene.SendMessage(object, method, text);
}

}  // namespace engine::native
