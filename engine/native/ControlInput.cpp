/*
 * Reads text lines from a file descriptor without blocking and turns them into callbacks and scene
 * messages. Poll drains the descriptor, cuts complete lines into queue_, fires one batch of
 * pending pointer steps, then delivers lines until the queue is empty or a wait begins. A line
 * starting with "@" goes through a verb table to a handler, which calls a callback, queues pointer
 * steps or starts a wait; other lines become messages to a named object. Drags and waits advance
 * only when Poll is called, so the frame counts in the lines are really counts of polls.
 */
#include "engine/native/ControlInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace engine::native {

namespace {
// A line longer than this without a newline is dropped rather than kept growing.
constexpr size_t kMaxLine = 64 * 1024;
}  // namespace

// The descriptor is only polled and read here, never closed, so closing it stays with whoever
// opened it.
ControlInput::ControlInput(int fd) : fd_(fd) {}

ControlInput::~ControlInput() = default;

// Without a current scene nothing is read and no step or wait advances; the input stays in the
// descriptor until a scene exists.
int ControlInput::Poll() {
    Scene* scene = Scene::Current();
    return scene ? Poll(*scene) : 0;
}

// Returns how many lines were accepted; comments, refused lines and pointer steps do not count.
// Once closed_ is set the reading is skipped for good, but queued lines, steps and waits still run
// on later calls.
int ControlInput::Poll(Scene& scene) {
    char buf[4096];
    while (!closed_) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout of 0 makes this return at once, so the read below is tried only when there is
        // data or a hang-up to report.
        int r = ::poll(&p, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        // Something was reported, but neither data nor a hang-up, such as an error or a bad
        // descriptor. Polling it again would report the same, so the input counts as ended.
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
    // After the loop, start is just past the last newline. With "a\nb\nc" pending, "a" and "b" are
    // queued, start is 4 and "c" stays for the next read to complete.
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
        queue_.push_back(pending_.substr(start, nl - start));
    pending_.erase(0, start);
    if (pending_.size() > kMaxLine) {
        kLog.Warning("control: line too long, dropped");
        pending_.clear();
    }
    // The last line may lack its newline when the input ends.
    if (closed_ && !pending_.empty()) {
        queue_.push_back(pending_);
        pending_.clear();
    }
    // Steps run before the wait check, so a drag goes on while lines are held back. They also run
    // before new lines, so a step queued below first fires in the next Poll.
    RunSteps();
    // Lines are delivered as they come, except that a wait holds the ones after it.
    int delivered = 0;
    if (Waiting()) return 0;
    while (!queue_.empty()) {
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        if (DeliverLine(scene, line)) ++delivered;
        // A wait line has just taken hold; the rest of the queue stays in order for a later Poll.
        if (waitPolls_ > 0 || !waitFor_.empty()) break;
    }
    return delivered;
}

// Advances the wait by one poll and tells whether lines are still held. The decrement comes before
// the test, so after "@wait 3" the next two polls deliver nothing and the third delivers again.
bool ControlInput::Waiting() {
    if (waitPolls_ > 0 && --waitPolls_ > 0) return true;
    if (waitFor_.empty()) return false;
    // Readiness is tested before the poll is counted, so an object that turns up on the last
    // allowed poll is still found.
    if (isReady && isReady(waitFor_)) {
        waitFor_.clear();
        return false;
    }
    if (--waitForLeft_ > 0) return true;
    // With a floor set, running out of polls is not enough: the deadline must have passed too, so
    // very fast frames cannot use up the limit early. Giving up only warns, and the lines after
    // the wait are then delivered.
    if (frameSecondsFloor > 0 && std::chrono::steady_clock::now() < waitForUntil_) return true;
    kLog.Warning("control: gave up waiting for {}", waitFor_);
    waitFor_.clear();
    return false;
}

// A "#" may follow blanks, but "@" must be the very first character; an indented "@" line goes to
// Deliver, which refuses a line starting with a space.
bool ControlInput::DeliverLine(Scene& scene, const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') return false;  // a comment
    if (!line.empty() && line[0] == '@') return DeliverAppEvent(line);
    return Deliver(scene, line);
}

std::string ControlInput::TooManySteps() const {
    return "more than " + std::to_string(kMaxPendingSteps) +
           " pointer steps would be pending; wait for the drags under way";
}

// Fires the front batch only. Without onPointer the batches stay queued.
void ControlInput::RunSteps() {
    if (steps_.empty() || !onPointer) return;
    // The batch is taken out of the queue before the callbacks run, so a callback that changes
    // steps_ cannot disturb the loop.
    std::vector<Step> now = std::move(steps_.front());
    steps_.pop_front();
    // The count is unsigned; the min keeps it from wrapping below zero.
    stepCount_ -= std::min(stepCount_, now.size());
    for (const Step& s : now) onPointer(s.kind, s.x, s.y);
}

namespace {
// Names match exactly, case included. Otherwise the whole text must be a decimal number from 1 to
// 99999; anything else, such as "12x" or an empty name, gives -1.
int KeyCodeOf(const std::string& name) {
    static const std::pair<const char*, int> names[] = {
        {"Return", 13}, {"Enter", 13}, {"Escape", 27},  {"Back", 27}, {"Backspace", 8},
        {"Tab", 9},     {"Space", 32}, {"Delete", 127}, {"Up", 273},  {"Down", 274},
        {"Right", 275}, {"Left", 276}, {"F3", 284}};
    for (auto& [n, code] : names)
        if (name == n) return code;
    char* end = nullptr;
    long v = std::strtol(name.c_str(), &end, 10);
    return !name.empty() && end && *end == 0 && v > 0 && v < 100000 ? static_cast<int>(v) : -1;
}
}  // namespace

// One "@" line taken apart: the verb, what follows it, and the line for warnings.
struct ControlInput::AppLine {
    std::string raw;   // as read
    std::string line;  // without the blanks and CR at its end
    std::string what;  // "@tap"
    std::string arg;   // the rest, from its first non-blank

    // Always returns false, so a handler can warn and reject in one return statement.
    bool Refuse(const std::string& why) const {
        kLog.Warning("control: {}, got \"{}\"", why, line);
        return false;
    }
    // Exactly `count` numbers and nothing else.
    bool Numbers(size_t count, std::vector<float>& out) const {
        // For a count of 2, "10 20 up" reads two numbers but stops at the "u" short of the end, so
        // the eof test refuses it.
        std::istringstream in(arg);
        out.clear();
        for (float v; in >> v;) out.push_back(v);
        return out.size() == count && in.eof();
    }
};

namespace {
// Screen points: pixels, so anything past a million is a typing slip, not a place.
bool OnScreen(float x, float y) {
    // NaN compares false, so it is refused as well.
    return std::fabs(x) <= ControlInput::kMaxCoordinate &&
           std::fabs(y) <= ControlInput::kMaxCoordinate;
}

std::string Bounds() {
    return "coordinates within " + std::to_string(long(ControlInput::kMaxCoordinate));
}
}  // namespace

bool ControlInput::DeliverAppEvent(const std::string& raw) {
    AppLine l;
    l.raw = raw;
    l.line = raw;
    while (!l.line.empty() &&
           (l.line.back() == '\r' || l.line.back() == ' ' || l.line.back() == '\t'))
        l.line.pop_back();
    size_t sp = l.line.find(' ');
    l.what = l.line.substr(0, sp);
    // The end is already trimmed, so a non-blank always follows this space and the search cannot
    // come back empty. DumpLine and SetLine rely on the same when they split arg.
    if (sp != std::string::npos) l.arg = l.line.substr(l.line.find_first_not_of(' ', sp));
    using Handler = bool (ControlInput::*)(const AppLine&);
    // Verbs are compared as whole words. A handler listed for several verbs tells them apart by
    // l.what.
    static const std::pair<const char*, Handler> kVerbs[] = {
        {"@tap", &ControlInput::PointerLine},
        {"@press", &ControlInput::PointerLine},
        {"@move", &ControlInput::PointerLine},
        {"@release", &ControlInput::PointerLine},
        {"@drag", &ControlInput::DragLine},
        {"@key", &ControlInput::KeyLine},
        {"@text", &ControlInput::TextLine},
        {"@wait", &ControlInput::WaitLine},
        {"@waitfor", &ControlInput::WaitForLine},
        {"@quit", &ControlInput::QuitLine},
        {"@screenshot", &ControlInput::ScreenshotLine},
        {"@overlay", &ControlInput::OverlayLine},
        {"@dump", &ControlInput::DumpLine},
        {"@set", &ControlInput::SetLine},
        {"@focus", &ControlInput::SwitchLine},
        {"@pause", &ControlInput::SwitchLine},
    };
    for (const auto& [verb, handler] : kVerbs)
        if (l.what == verb) return (this->*handler)(l);
    return SwitchLine(l);  // says which lines there are
}

bool ControlInput::PointerLine(const AppLine& l) {
    std::vector<float> n;
    // One word that is not a number names an object: its centre on the screen.
    bool path = !l.arg.empty() && l.arg.find(' ') == std::string::npos && !l.Numbers(1, n);
    if (path) {
        float x = 0, y = 0;
        if (!locate) return l.Refuse("nothing finds objects for pointer lines here");
        if (!locate(l.arg, x, y)) return l.Refuse("no active object " + l.arg + " to point at");
        n = {x, y};
    } else if (!l.Numbers(2, n)) {
        return l.Refuse("expected \"" + l.what + " X Y\" or \"" + l.what + " OBJECT_PATH\"");
    } else if (!OnScreen(n[0], n[1])) {
        return l.Refuse("expected \"" + l.what + " X Y\" with " + Bounds());
    }
    if (!onPointer) return l.Refuse("nothing receives pointer lines here");
    // Room for two steps is asked even for a single press, move or release, since a tap needs
    // both.
    if (stepCount_ + 2 > kMaxPendingSteps) return l.Refuse(TooManySteps());
    // Adds to the front batch, the one the next Poll fires. Pointer lines read in one Poll thus go
    // out together in line order, mixed into the next batch of any drag under way.
    auto at = [&](Pointer k) {
        if (steps_.empty()) steps_.emplace_back();
        steps_.front().push_back({k, n[0], n[1]});
        ++stepCount_;
    };
    if (l.what == "@tap") at(Pointer::Press), at(Pointer::Release);
    else
        at(l.what == "@press"  ? Pointer::Press
           : l.what == "@move" ? Pointer::Move
                               : Pointer::Release);
    kLog.Infof("control: %s %g,%g", l.what.c_str() + 1, n[0], n[1]);
    return true;
}

bool ControlInput::DragLine(const AppLine& l) {
    std::vector<float> n;
    // Numbers comes first because the later tests index five values. The negated range also
    // refuses NaN.
    if (!l.Numbers(5, n) || !(n[4] >= 0 && n[4] <= kMaxDragMs) || !OnScreen(n[0], n[1]) ||
        !OnScreen(n[2], n[3]))
        return l.Refuse("expected \"@drag X1 Y1 X2 Y2 MS\" with MS from 0 to " +
                        std::to_string(long(kMaxDragMs)) + " and " + Bounds());
    if (!onPointer) return l.Refuse("nothing receives pointer lines here");
    // One move per frame at 60 frames a second, at least one.
    int frames = std::max(1, static_cast<int>(std::lround(n[4] * 60 / 1000)));
    if (stepCount_ + static_cast<size_t>(frames) + 2 > kMaxPendingSteps)
        return l.Refuse(TooManySteps());
    // One press, a move per frame and one release: 8 steps for 6 frames, spread over 7 batches
    // because the release shares the last move's batch.
    stepCount_ += static_cast<size_t>(frames) + 2;
    // Only ever grows the queue; shrinking it would cut off a longer drag already pending. Drags
    // that overlap share batches.
    if (steps_.size() < static_cast<size_t>(frames) + 1)
        steps_.resize(static_cast<size_t>(frames) + 1);
    steps_[0].push_back({Pointer::Press, n[0], n[1]});
    for (int i = 1; i <= frames; ++i) {
        // Runs from 1/frames to 1, so "@drag 0 0 60 0 100" moves in steps of about 10 and ends on
        // the target before the release.
        float t = static_cast<float>(i) / frames;
        steps_[i].push_back({Pointer::Move, n[0] + (n[2] - n[0]) * t, n[1] + (n[3] - n[1]) * t});
    }
    steps_[frames].push_back({Pointer::Release, n[2], n[3]});
    kLog.Infof("control: drag %g,%g to %g,%g over %d frames", n[0], n[1], n[2], n[3], frames);
    return true;
}

bool ControlInput::KeyLine(const AppLine& l) {
    int code = KeyCodeOf(l.arg);
    if (code < 0) return l.Refuse("expected \"@key NAME|CODE\"");
    if (!onKey) return l.Refuse("nothing receives key lines here");
    onKey(code);
    kLog.Infof("control: key %d", code);
    return true;
}

bool ControlInput::TextLine(const AppLine& l) {
    if (!onText) return l.Refuse("nothing receives text lines here");
    // The text is the rest of the raw line: spaces at its end are typed too.
    std::string text = l.raw.size() > 6 ? l.raw.substr(6) : std::string();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    onText(text);
    kLog.Info("control: text \"{}\"", text);
    return true;
}

bool ControlInput::WaitLine(const AppLine& l) {
    std::vector<float> n;
    if (!l.Numbers(1, n) || !(n[0] >= 0 && n[0] <= kMaxFrames) || n[0] != std::floor(n[0]))
        return l.Refuse("expected \"@wait FRAMES\" with FRAMES a whole number up to " +
                        std::to_string(kMaxFrames));
    // A count of 0 holds nothing, and the next line follows in the same Poll.
    waitPolls_ = static_cast<long>(n[0]);
    return true;
}

bool ControlInput::WaitForLine(const AppLine& l) {
    std::istringstream in(l.arg);
    std::string path;
    long limit = 1200;
    in >> path;
    // With nothing after the path the default limit stays; otherwise the rest must be one whole
    // number in range, so "Door 50x" is refused.
    if (path.empty() || (!(in >> std::ws).eof() &&
                         (!(in >> limit) || limit <= 0 || limit > kMaxFrames || !in.eof())))
        return l.Refuse("expected \"@waitfor OBJECT_PATH [FRAMES]\" with FRAMES from 1 to " +
                        std::to_string(kMaxFrames));
    if (!isReady) return l.Refuse("nothing looks objects up here");
    // Already there: no wait is set, and the next line is delivered in the same Poll.
    if (isReady(path)) return true;
    waitFor_ = path;
    waitForLeft_ = limit;
    // The least time to wait before giving up. A floor of 0.01 with the default 1200 frames gives
    // 12 seconds; Waiting ignores the deadline when the floor is 0.
    waitForUntil_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(frameSecondsFloor * limit));
    kLog.Info("control: waiting for {}", path);
    return true;
}

bool ControlInput::QuitLine(const AppLine& l) {
    if (!onQuit) return l.Refuse("nothing receives quit lines here");
    // Logged before the call, so the entry is made even if onQuit does not return.
    kLog.Info("control: quit");
    onQuit();
    return true;
}

bool ControlInput::ScreenshotLine(const AppLine& l) {
    if (l.arg.empty()) return l.Refuse("expected \"@screenshot FILE\"");
    if (!onScreenshot) return l.Refuse("nothing receives screenshot lines here");
    onScreenshot(l.arg);
    kLog.Info("control: screenshot {}", l.arg);
    return true;
}

bool ControlInput::OverlayLine(const AppLine& l) {
    bool show = l.arg == "on" || l.arg == "true" || l.arg == "1";
    if (!show && l.arg != "off" && l.arg != "false" && l.arg != "0")
        return l.Refuse("expected \"@overlay on|off\"");
    if (!onOverlay) return l.Refuse("nothing shows the overlay here");
    std::string why;
    // The callback can refuse and explain itself through why; the fixed text covers a refusal
    // without a reason.
    if (!onOverlay(show, why)) return l.Refuse(why.empty() ? "no overlay in this run" : why);
    kLog.Info("control: overlay {}", show ? "on" : "off");
    return true;
}

// Also the end point for unknown verbs: they leave to null and get the general warning, whatever
// their argument.
bool ControlInput::SwitchLine(const AppLine& l) {
    bool on = l.arg == "true" || l.arg == "1";
    bool valid = on || l.arg == "false" || l.arg == "0";
    const std::function<void(bool)>* to = l.what == "@focus"   ? &onFocus
                                          : l.what == "@pause" ? &onPause
                                                               : nullptr;
    if (!to || !valid) {
        kLog.Warning(
            "control: expected \"@focus true|false\", \"@pause true|false\" or another of the "
            "lines in docs/platform.md, got \"{}\"",
            l.line);
        return false;
    }
    if (!*to) {
        kLog.Warning("control: nothing receives \"{}\" here", l.what);
        return false;
    }
    (*to)(on);
    return true;
}

bool ControlInput::DumpLine(const AppLine& l) {
    const std::string& line = l.line;
    const std::string& arg = l.arg;
    // One word is the file; with more, the first is the object and the rest the file (which
    // may hold spaces, as a screenshot's does).
    size_t sp = arg.find(' ');
    // "Hero my shot.txt" gives the object "Hero" and the file "my shot.txt". A file name with
    // spaces therefore needs an object before it. An empty path stands for the whole scene.
    std::string path = sp == std::string::npos ? std::string() : arg.substr(0, sp);
    std::string file = sp == std::string::npos ? arg : arg.substr(arg.find_first_not_of(' ', sp));
    if (file.empty()) {
        kLog.Warning("control: expected \"@dump [OBJECT_PATH] FILE\", got \"{}\"", line);
        return false;
    }
    if (!onDump) {
        kLog.Warning("control: nothing receives dump lines here, got \"{}\"", line);
        return false;
    }
    std::string detail;
    if (!onDump(path, file, detail)) {
        kLog.Warning("control: cannot dump {} to {}: {}", (path.empty() ? "the scene" : path), file,
                     detail);
        return false;
    }
    kLog.Info("control: dump {} to {}{}", (path.empty() ? "the scene" : path), file,
              (detail.empty() ? "" : " (" + detail + ")"));
    return true;
}

bool ControlInput::SetLine(const AppLine& l) {
    const std::string& line = l.line;
    const std::string& arg = l.arg;
    size_t sp = arg.find(' ');
    if (arg.empty() || sp == std::string::npos) {
        kLog.Warning("control: expected \"@set OBJECT_PATH.Component.field VALUE\", got \"{}\"",
                     line);
        return false;
    }
    std::string target = arg.substr(0, sp);
    std::string value = arg.substr(arg.find_first_not_of(' ', sp));
    if (!onSet) {
        kLog.Warning("control: nothing receives set lines here, got \"{}\"", line);
        return false;
    }
    // Carries the reason when onSet fails; on success it is logged as the value that was set.
    std::string detail;
    if (!onSet(target, value, detail)) {
        kLog.Warning("control: cannot set {}: {}", target, detail);
        return false;
    }
    kLog.Info("control: set {} = {}", target, detail);
    return true;
}

// Splits at the first two spaces: "Door Open a b" sends "a b" to Open on Door. Only a CR is taken
// off the end, so trailing spaces stay in the text, which may also be empty.
bool ControlInput::Deliver(Scene& scene, const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) return false;
    size_t a = line.find(' ');
    if (a == std::string::npos || a == 0) {
        kLog.Warning("control: expected \"ObjectName Method text\", got \"{}\"", line);
        return false;
    }
    size_t b = line.find(' ', a + 1);
    std::string object = line.substr(0, a);
    std::string method = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string text = b == std::string::npos ? std::string() : line.substr(b + 1);
    // Two spaces after the object name leave the method empty.
    if (method.empty()) {
        kLog.Warning("control: expected \"ObjectName Method text\", got \"{}\"", line);
        return false;
    }
    // The scene warns about an unknown object or method itself.
    return scene.SendMessage(object, method, text);
}

}  // namespace engine::native
