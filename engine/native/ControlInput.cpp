#include "engine/native/ControlInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
    char buf[4096];
    while (!closed_) {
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
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
        queue_.push_back(pending_.substr(start, nl - start));
    pending_.erase(0, start);
    if (pending_.size() > kMaxLine) {
        Log::Warning("control: line too long, dropped");
        pending_.clear();
    }
    // The last line may lack its newline when the input ends.
    if (closed_ && !pending_.empty()) {
        queue_.push_back(pending_);
        pending_.clear();
    }
    if (releasePending_) {
        releasePending_ = false;
        if (onPointer) onPointer(Pointer::Release, releaseTarget_);
    }
    return Drain(scene);
}

bool ControlInput::Waiting() {
    if (waitPolls_ > 0 && --waitPolls_ > 0) return true;
    if (waitFor_.empty()) return false;
    if (isReady && isReady(waitFor_)) {
        waitFor_.clear();
        return false;
    }
    if (--waitForLeft_ > 0) return true;
    Log::Warning("control: gave up waiting for " + waitFor_);
    waitFor_.clear();
    return false;
}

int ControlInput::Drain(Scene& scene) {
    if (Waiting()) return 0;
    int delivered = 0;
    while (!queue_.empty()) {
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        if (DeliverLine(scene, line)) ++delivered;
        // A wait or a tap holds what follows until a later poll.
        if (waitPolls_ > 0 || !waitFor_.empty() || releasePending_) break;
    }
    return delivered;
}

bool ControlInput::DeliverLine(Scene& scene, const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') return false;
    if (!line.empty() && line[0] == '@') return DeliverAppEvent(line);
    return Deliver(scene, line);
}

bool ControlInput::DeliverAppEvent(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t sp = line.find(' ');
    std::string what = line.substr(0, sp);
    std::string arg;
    if (sp != std::string::npos) {
        size_t a = line.find_first_not_of(' ', sp);
        if (a != std::string::npos) arg = line.substr(a);
    }
    auto refuse = [&](const std::string& why) {
        Log::Warning("control: " + why + ": \"" + line + "\"");
        return false;
    };
    auto unreceived = [&] { return refuse("nothing receives " + what + " here"); };

    if (what == "@focus" || what == "@pause") {
        bool on = arg == "true" || arg == "1";
        if (!on && arg != "false" && arg != "0") return refuse("expected " + what + " true|false");
        const std::function<void(bool)>& to = what == "@focus" ? onFocus : onPause;
        if (!to) return unreceived();
        to(on);
        return true;
    }
    if (what == "@tap" || what == "@press" || what == "@move" || what == "@release") {
        if (arg.empty()) return refuse("expected " + what + " OBJECT_PATH or " + what + " X,Y");
        if (!onPointer) return unreceived();
        Pointer kind = what == "@move" ? Pointer::Move : what == "@release" ? Pointer::Release : Pointer::Press;
        if (!onPointer(kind, arg)) return refuse("no such target");
        if (what == "@tap") {
            releasePending_ = true;
            releaseTarget_ = arg;
        }
        return true;
    }
    if (what == "@text") {
        if (!onText) return unreceived();
        onText(arg);
        return true;
    }
    if (what == "@screenshot") {
        if (arg.empty()) return refuse("expected @screenshot FILE");
        if (!onScreenshot) return unreceived();
        onScreenshot(arg);
        return true;
    }
    if (what == "@quit") {
        if (!onQuit) return unreceived();
        onQuit();
        return true;
    }
    if (what == "@wait") {
        char* end = nullptr;
        long n = std::strtol(arg.c_str(), &end, 10);
        if (arg.empty() || *end || n < 0) return refuse("expected @wait FRAMES");
        waitPolls_ = n;
        return true;
    }
    if (what == "@waitfor") {
        size_t sp2 = arg.find(' ');
        std::string path = arg.substr(0, sp2);
        long limit = 1200;
        if (sp2 != std::string::npos) {
            char* end = nullptr;
            limit = std::strtol(arg.c_str() + sp2 + 1, &end, 10);
            if (*end || limit <= 0) return refuse("expected @waitfor PATH [FRAMES]");
        }
        if (path.empty()) return refuse("expected @waitfor PATH [FRAMES]");
        if (!isReady) return unreceived();
        if (isReady(path)) return true;
        waitFor_ = path;
        waitForLeft_ = limit;
        return true;
    }
    return refuse("unknown control line");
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
