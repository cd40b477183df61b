/*
 * Records timed spans on the main thread and sends them to a trace file, to a ring of recent
 * frames for the overlay, or to both. BeginFrame decides once whether a frame records; spans
 * closed during it wait in a pending list until EndFrame stores the frame's phases and writes the
 * list out. Async spans, instants and script samples go to the writer at once, under the mutex.
 * The state sits in one Recorder that outlives every trace, and a trace ends through Finish,
 * called by StopTrace or by EndFrame at the range's last frame.
 */
#include "engine/core/Profiler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/TraceWriter.h"

namespace engine::profile {

namespace {

constexpr LogChannel kLog{LogDomain::Core};
constexpr int kMainTid = 1;
constexpr int kSampleTid = 2;  // the sampled script stacks, drawn as nested spans

// A span closed on the main thread, written out at the end of its frame: formatting it inside
// the frame would count as frame time between the phases.
struct SpanRec {
    // Names and argument keys are kept as pointers, not copied, so they must outlive the frame;
    // phase names also stay in the history. String literals fit.
    const char* name;
    int64_t start, dur;
    const char* argKey[2];
    long long argValue[2];
};

// A script stack frame still open on the sampled track. The name is copied because the stack text
// passed to Sample belongs to the caller.
struct OpenFrame {
    int id;
    std::string name;
    int64_t start;
};

struct Recorder {
    // Guards the writer and the async spans: downloads end theirs on worker threads. Every
    // other member is the main thread's.
    std::mutex mutex;
    TraceWriter writer;
    std::unordered_map<uint64_t, std::string> openAsync;  // id -> name
    uint64_t firstAsyncId = 1;                            // ids below are older traces'
    int64_t origin = 0;
    FrameRange range;
    bool traceOpen = false;
    // traceOpen holds from StartTrace to Finish, whereas this is decided anew by BeginFrame and is
    // false for frames outside the range.
    bool tracing = false;
    bool overlayWanted = false;
    long framesTraced = 0;
    size_t spans = 0;
    long sampleTicks = 0;
    int64_t sampleCpuNs = 0;

    bool inFrame = false;
    int64_t frameStart = 0;
    // The frame loop's phases tile the frame: the first starts at the frame's start and the
    // frame ends where the last ended, with no clock read between them (an interrupt there
    // would be counted in the frame and in no phase).
    bool firstTile = false;
    int64_t lastTileEnd = 0;
    int depth = 0;
    FramePhases current;
    // kHistory frames, made with the first frame recorded: 70 KB that a launch which never
    // records a frame does not zero.
    std::vector<FramePhases> history;
    int historyCount = 0;
    // The slot the next frame goes into. Once historyCount has reached kHistory, that slot holds
    // the oldest frame.
    int historyNext = 0;
    std::vector<std::string> phaseNames;  // the overlay's colours, in the order first seen

    int64_t counters[kCounters] = {};
    bool counterSet[kCounters] = {};

    std::vector<OpenFrame> sampled;  // the open stack of the sampled spans, root first
    std::vector<SpanRec> pending;    // main thread

    // Writes the spans closed since the last call (mutex held).
    void WritePending() {
        std::string args;
        for (const SpanRec& s : pending) {
            args.clear();
            // Arguments fill from slot 0, so the first null key ends the list.
            for (int i = 0; i < 2 && s.argKey[i]; ++i)
                TraceWriter::AddArg(args, s.argKey[i], s.argValue[i]);
            writer.Complete(kMainTid, s.name, "phase", Rel(s.start), s.dur, args);
        }
        spans += pending.size();
        pending.clear();
    }

    // Recomputes the flags after a trace or the overlay starts or stops. It may lower active but
    // does not raise it: that is left to BeginFrame, so recording does not start halfway through a
    // frame.
    void Rearm() {
        detail::armed.store(traceOpen || overlayWanted, std::memory_order_relaxed);
        if (!traceOpen && !overlayWanted) detail::active.store(false, std::memory_order_relaxed);
    }
    int64_t Rel(int64_t ns) const { return ns - origin; }
    // Ends the sampled spans deeper than `keep` at `ns` (mutex held).
    void CloseSampled(size_t keep, int64_t ns) {
        // Closes from the deepest frame up, giving all of them the same end time, so children stay
        // nested within their parents.
        while (sampled.size() > keep) {
            const OpenFrame& f = sampled.back();
            writer.Complete(kSampleTid, f.name, "lua", Rel(f.start), ns - f.start);
            sampled.pop_back();
        }
    }
};

// Never destroyed: a download's worker may end its span while the process exits.
Recorder& R() {
    static Recorder* r = new Recorder;
    return *r;
}

const char* const kCounterNames[kCounters] = {"Lua heap", "draw calls", "quads"};

// Starts at 1 because 0 means "not recorded". The counter is not reset between traces, so an id
// from an earlier trace cannot match a span of the current one.
std::atomic<uint64_t>& AsyncIds() {
    static std::atomic<uint64_t> ids{1};
    return ids;
}

}  // namespace

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes `out` only on success. "100-400" gives 100 to 400 and "100-" leaves last at LONG_MAX;
// "0-5", "5-3", "-5" and "1--3" are refused, as is a number of more than 12 digits.
bool FrameRange::Parse(std::string_view text, FrameRange& out) {
    auto number = [](std::string_view s, long& v) {
        if (s.empty() || s.size() > 12) return false;
        v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    FrameRange r;
    if (!number(text.substr(0, dash), r.first) || r.first < 1) return false;
    std::string_view rest = text.substr(dash + 1);
    if (!rest.empty() && (!number(rest, r.last) || r.last < r.first)) return false;
    out = r;
    return true;
}

std::string FrameRange::Text() const {
    return std::to_string(first) + "-" + (last == LONG_MAX ? std::string() : std::to_string(last));
}

bool StartTrace(const std::string& path, FrameRange range, std::string* error) {
    // Must come before the lock below: StopTrace takes the same mutex, which is not recursive.
    if (TraceOpen()) StopTrace();
    Recorder& r = R();
    std::lock_guard lock(r.mutex);
    if (!r.writer.Open(path, error)) return false;
    r.origin = NowNs();
    r.range = range;
    r.traceOpen = true;
    // Recording waits for the next BeginFrame, even when the current frame is in range.
    r.tracing = false;
    r.framesTraced = 0;
    r.spans = 0;
    r.sampleTicks = 0;
    r.sampleCpuNs = 0;
    r.pending.clear();
    r.openAsync.clear();
    // Ids handed out so far are below this value, so AsyncEnd ignores spans begun under an earlier
    // trace.
    r.firstAsyncId = AsyncIds().load();
    r.writer.ProcessName("shell");
    r.writer.ThreadName(kMainTid, "main");
    r.writer.ThreadName(kSampleTid, "Lua (sampled)");
    r.Rearm();
    return true;
}

namespace {
// The process CPU time one sample stands for, in milliseconds ("0" before any sample).
std::string SampleMs(const Recorder& r) {
    // Avoids dividing by zero ticks. Otherwise 50,000,000 ns over 100 ticks gives "0.5000".
    if (r.sampleTicks <= 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f",
                  static_cast<double>(r.sampleCpuNs) / 1e6 / static_cast<double>(r.sampleTicks));
    return text;
}

// Ends the trace; the caller must hold the mutex. Pending spans, open sampled frames and
// unfinished async spans are written first, since the writer has to be open for them. The trace
// counts as closed even if Close fails, and the returned line then carries the error.
std::string Finish(Recorder& r, bool* written = nullptr) {
    int64_t now = NowNs();
    r.WritePending();
    r.CloseSampled(0, now);
    for (auto& [id, name] : r.openAsync) {
        std::string args;
        TraceWriter::AddArg(args, "result", "still running when the trace ended");
        r.writer.AsyncEnd("async", name, id, r.Rel(now), args);
    }
    r.openAsync.clear();
    size_t samples = r.writer.samples();
    std::string path = r.writer.path();
    std::string error;
    bool ok = r.writer.Close({{"producer", "shell"},
                              {"frames", r.range.Text()},
                              {"lua_sample_ms", SampleMs(r)},
                              {"lua_sample_ticks", std::to_string(r.sampleTicks)}},
                             &error);
    r.traceOpen = false;
    r.tracing = false;
    r.Rearm();
    if (written) *written = ok;
    if (!ok) return "profile: " + error;
    return "profile: " + std::to_string(r.framesTraced) + " frames, " + std::to_string(r.spans) +
           " spans, " + std::to_string(samples) + " script samples written to " + path;
}
}  // namespace

std::string StopTrace(bool* ok) {
    Recorder& r = R();
    std::lock_guard lock(r.mutex);
    if (ok) *ok = true;
    // With no trace open the result is empty and `ok` stays true.
    if (!r.traceOpen) return {};
    return Finish(r, ok);
}

bool TraceOpen() { return R().traceOpen; }
bool Tracing() { return R().tracing; }
std::string TracePath() {
    Recorder& r = R();
    std::lock_guard lock(r.mutex);
    return r.traceOpen ? r.writer.path() : std::string();
}

void Reset() {
    StopTrace();
    Recorder& r = R();
    r.overlayWanted = false;
    r.Rearm();
    r.inFrame = false;
    r.depth = 0;
    // Zeroing the count is enough to hide the old frames; the ring's storage is kept for reuse.
    r.historyCount = r.historyNext = 0;
    r.phaseNames.clear();
    for (int c = 0; c < kCounters; ++c) {
        r.counters[c] = 0;
        r.counterSet[c] = false;
    }
    r.sampleTicks = 0;
    r.sampleCpuNs = 0;
}

// Turning the overlay on takes effect at the next BeginFrame. Turning it off with no trace open
// stops new scopes at once, while those already open still close normally.
void SetOverlay(bool wanted) {
    R().overlayWanted = wanted;
    R().Rearm();
}
bool OverlayWanted() { return R().overlayWanted; }

void BeginFrame(long frame) {
    Recorder& r = R();
    r.tracing = r.traceOpen && frame >= r.range.first && frame <= r.range.last;
    bool active = r.tracing || r.overlayWanted;
    detail::active.store(active, std::memory_order_relaxed);
    r.inFrame = active;
    if (!active) return;
    r.depth = 0;
    r.current = FramePhases{};
    r.current.frame = frame;
    // Just the marks are cleared: the values stay readable through CounterValue, but a counter not
    // set during this frame is left out of the trace.
    for (bool& set : r.counterSet) set = false;
    r.firstTile = true;
    r.lastTileEnd = 0;
    // Read last, so the setup above does not count as frame time.
    r.frameStart = NowNs();
}

void EndFrame() {
    Recorder& r = R();
    if (!r.inFrame) return;
    r.inFrame = false;
    // Uses the end of the last phase when there is one, so the phases add up to the frame; the
    // clock is read only if no phase sequence ended in this frame.
    int64_t end = r.lastTileEnd > r.frameStart ? r.lastTileEnd : NowNs();
    r.current.startNs = r.frameStart;
    r.current.workNs = end - r.frameStart;
    if (r.history.empty()) r.history.resize(kHistory);
    r.history[r.historyNext] = r.current;
    r.historyNext = (r.historyNext + 1) % kHistory;
    if (r.historyCount < kHistory) ++r.historyCount;
    // For the overlay alone the history entry is enough, and the mutex is not needed.
    if (!r.tracing) return;
    std::lock_guard lock(r.mutex);
    r.WritePending();
    r.CloseSampled(0, end);
    std::string args;
    TraceWriter::AddArg(args, "frame", r.current.frame);
    r.writer.Complete(kMainTid, "frame", "frame", r.Rel(r.frameStart), end - r.frameStart, args);
    for (int c = 0; c < kCounters; ++c) {
        if (!r.counterSet[c]) continue;
        std::string value;
        TraceWriter::AddArg(value, c == 0 ? "bytes" : "count", r.counters[c]);
        r.writer.Counter(kCounterNames[c], r.Rel(r.frameStart), value);
    }
    ++r.framesTraced;
    // The range's last frame finishes the trace. Finish is called directly because the mutex is
    // already held and StopTrace would lock it again.
    if (r.current.frame >= r.range.last) {
        bool ok = true;
        std::string line = Finish(r, &ok);
        if (ok) kLog.Info(line);
        else kLog.Error(line);
    }
}

namespace {
// Ends a span opened at `start` (the depth was raised when it opened).
void CloseSpan(const char* name, int64_t start, int64_t end, const char* const* argKey,
               const long long* argValue) {
    Recorder& r = R();
    // Only a span that brings the depth back to zero is a top-level phase. Nested scopes are
    // already inside their phase's time, so adding them to the overlay's list would count that
    // time twice; they still reach the trace below.
    if (--r.depth == 0 && r.inFrame) {
        // Top-level phases come once a frame each, in order: only a repeat of the last one
        // (a scope opened twice in a row) adds to an earlier entry.
        FramePhases& f = r.current;
        int last = f.count - 1;
        if (last >= 0 && (f.names[last] == name || std::strcmp(f.names[last], name) == 0)) {
            f.ns[last] += end - start;
        } else if (f.count < kMaxPhases) {
            // Once kMaxPhases entries are in use, further phases are missing from the overlay's
            // list but still go to the trace.
            f.names[f.count] = name;
            f.ns[f.count++] = end - start;
        }
    }
    if (r.depth < 0) r.depth = 0;  // a span opened before the frame began
    if (r.tracing)
        r.pending.push_back(
            {name, start, end - start, {argKey[0], argKey[1]}, {argValue[0], argValue[1]}});
}
}  // namespace

void Scope::Open(const char* name) {
    name_ = name;
    argKey_[0] = argKey_[1] = nullptr;
    argValue_[0] = argValue_[1] = 0;
    ++R().depth;
    // Read after the bookkeeping, so the span does not include it.
    start_ = NowNs();
}

void Scope::AddArg(const char* key, long long value) {
    for (int i = 0; i < 2; ++i)
        if (!argKey_[i]) {
            argKey_[i] = key;
            argValue_[i] = value;
            return;
        }
}

void Scope::Close() { CloseSpan(name_, start_, NowNs(), argKey_, argValue_); }

// Ends the current phase and starts `name`, or just ends it when `name` is null. One time serves
// both. With a frame start of 1000, a step to "input" begins at 1000; a step to "Update" at 1300
// gives input 300; ending at 1900 gives Update 600 and a frame of 900.
void PhaseSequence::Step(const char* name) {
    static const char* const kNoKeys[2] = {nullptr, nullptr};
    static const long long kNoValues[2] = {0, 0};
    Recorder& r = R();
    int64_t now = r.firstTile && r.inFrame ? r.frameStart : NowNs();
    r.firstTile = false;
    if (name_) CloseSpan(name_, start_, now, kNoKeys, kNoValues);
    if (!name && r.inFrame) r.lastTileEnd = now;
    name_ = nullptr;
    // If recording was switched off during the phase, the old one has been closed above and no new
    // one opens, which keeps the depth balanced.
    if (!name || !Active()) return;
    name_ = name;
    start_ = now;
    ++r.depth;
}

void Instant(const char* name) {
    Recorder& r = R();
    if (!r.tracing) return;
    std::lock_guard lock(r.mutex);
    r.writer.Instant(kMainTid, name, "gc", r.Rel(NowNs()));
}

// Stores the value whether or not the frame records, so CounterValue stays current; only a frame
// being traced writes it out.
void SetCounter(Counter c, int64_t value) {
    Recorder& r = R();
    int i = static_cast<int>(c);
    r.counters[i] = value;
    r.counterSet[i] = true;
}

int64_t CounterValue(Counter c) { return R().counters[static_cast<int>(c)]; }

uint64_t AsyncBegin(const char* category, std::string_view name) {
    Recorder& r = R();
    if (!r.tracing) return 0;
    uint64_t id = AsyncIds().fetch_add(1);
    std::lock_guard lock(r.mutex);
    // The name is copied so that AsyncEnd or Finish can write it long after the caller's text is
    // gone.
    r.openAsync.emplace(id, std::string(name));
    r.writer.AsyncBegin(category, name, id, r.Rel(NowNs()));
    ++r.spans;
    return id;
}

void AsyncEnd(const char* category, uint64_t id, std::string_view result) {
    if (id == 0) return;
    Recorder& r = R();
    // Read before taking the lock, so waiting for the mutex does not lengthen the span.
    int64_t now = NowNs();
    std::lock_guard lock(r.mutex);
    if (!r.traceOpen || id < r.firstAsyncId) return;
    auto it = r.openAsync.find(id);
    if (it == r.openAsync.end()) return;
    std::string args;
    if (!result.empty()) TraceWriter::AddArg(args, "result", result);
    r.writer.AsyncEnd(category, it->second, id, r.Rel(now), args);
    // Removing the entry makes a second end for the same id do nothing.
    r.openAsync.erase(it);
}

// Turns successive stacks into nested spans by comparing each with the frames still open. With
// main;Update;Layout open, main;Update;Draw keeps the first two, ends Layout and opens Draw. The
// sample itself is recorded against the deepest frame.
void Sample(std::string_view stack, int weight) {
    Recorder& r = R();
    if (!r.tracing || stack.empty()) return;
    int64_t now = NowNs();
    std::lock_guard lock(r.mutex);
    int parent = 0;
    size_t depth = 0;
    size_t keep = r.sampled.size();
    bool diverged = false;
    for (size_t at = 0; at <= stack.size();) {
        size_t semi = stack.find(';', at);
        if (semi == std::string_view::npos) semi = stack.size();
        std::string_view name = stack.substr(at, semi - at);
        at = semi + 1;
        // Empty names are skipped, so "main;;Update" counts as two frames.
        if (name.empty()) continue;
        int id = r.writer.StackFrame(parent, name);
        if (!diverged && depth < r.sampled.size() && r.sampled[depth].id == id) {
            // still open
        } else {
            if (!diverged) {
                keep = depth;
                // At the first difference everything from this depth down ends. From then on the
                // open stack is exactly `depth` long, so each push lands at its proper level.
                r.CloseSampled(keep, now);
                diverged = true;
            }
            r.sampled.push_back({id, std::string(name), now});
        }
        parent = id;
        ++depth;
    }
    // Covers a new stack that is just the start of the open one: main;Update after
    // main;Update;Layout ends Layout.
    if (!diverged) r.CloseSampled(depth, now);
    r.writer.Sample(kMainTid, r.Rel(now), parent, weight);
}

void EndSampledStack() {
    Recorder& r = R();
    if (r.sampled.empty()) return;
    std::lock_guard lock(r.mutex);
    r.CloseSampled(0, NowNs());
}

void SetSampleCost(long ticks, int64_t cpuNs) {
    // Both values replace the earlier ones, so the caller passes running totals, not increments.
    R().sampleTicks = ticks;
    R().sampleCpuNs = cpuNs;
}

int HistorySize() { return R().historyCount; }

// Out-of-range `back` is clamped to the newest or oldest frame, and an empty history gives a
// zeroed entry. The reference points into the ring, so a later EndFrame can overwrite it.
const FramePhases& History(int back) {
    Recorder& r = R();
    int n = r.historyCount;
    if (n == 0) {
        static const FramePhases none;
        return none;
    }
    if (back < 0) back = 0;
    if (back >= n) back = n - 1;
    // The added kHistory handles a negative remainder: with historyNext 0 and back 0, -1 becomes
    // slot 239.
    return r.history[((r.historyNext - 1 - back) % kHistory + kHistory) % kHistory];
}

// Compares text, not pointers, and appends a name not seen before, so an index stays the same
// until Reset.
int PhaseIndex(const char* name) {
    Recorder& r = R();
    for (size_t i = 0; i < r.phaseNames.size(); ++i)
        if (r.phaseNames[i] == name) return static_cast<int>(i);
    r.phaseNames.push_back(name);
    return static_cast<int>(r.phaseNames.size() - 1);
}

}  // namespace engine::profile
