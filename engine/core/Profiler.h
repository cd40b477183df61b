#pragma once
// The frame profiler's core: phase scopes that the frame loop and the subsystems open, a trace in
// the Chrome trace-event JSON format (engine/core/TraceWriter.h), async spans for work that
// outlives a frame (downloads, the update's commit), counters (the Lua heap, draw calls, quads),
// sampled script stacks, and the phase times of the last frames for the on-screen overlay.
//
//   engine::profile::StartTrace("frames.json", {100, 400}, &error);   // --profile,
//   --profile-frames
//   ...
//   void Thing::Update() {
//       engine::profile::Scope scope("tweens");  // one span per call while a frame records
//       ...
//   }
//   ...
//   engine::Log::Info(engine::profile::StopTrace());
//
// With nothing recording, a scope costs one load of a global flag and one predictable branch,
// and so does each of the calls below; the frame loop reads a second flag once per frame
// (Armed) to learn whether a frame starts recording. Scopes, counters, instants and samples are
// main-thread calls; async spans may end on any thread.

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::profile {

namespace detail {
inline std::atomic<bool> active{false};  // this frame records (a trace in range, the overlay)
inline std::atomic<bool> armed{false};   // a trace is open or the overlay is wanted
}  // namespace detail

// Whether the current frame records spans. Main thread.
inline bool Active() { return detail::active.load(std::memory_order_relaxed); }
// Whether anything may record at a coming frame.
inline bool Armed() { return detail::armed.load(std::memory_order_relaxed); }

// Nanoseconds of the monotonic clock.
int64_t NowNs();

// Frames by Time::frameCount (the first frame is 1), both ends included.
struct FrameRange {
    long first = 1;
    long last = LONG_MAX;
    // "A-B" (1 <= A <= B) or "A-" (from A on); false for anything else.
    static bool Parse(std::string_view text, FrameRange& out);
    // The range as Parse reads it ("A-B", or "A-" when it has no end).
    std::string Text() const;
};

// Opens the trace file; frames in `range` are recorded from the next frame on. False with the
// system's reason when the file cannot be made. A trace already open is finished first.
bool StartTrace(const std::string& path, FrameRange range, std::string* error);
// Finishes the file (the sampled stacks, the closing brackets) and returns one line for the log
// ("profile: N frames, M spans, K script samples written to FILE"); empty when none was open.
// `ok` (optional) is false when the file could not be written (the line says why). The trace
// also finishes by itself at the end of the range's last frame (and logs that line).
std::string StopTrace(bool* ok = nullptr);
bool TraceOpen();
// Whether this frame is one of the trace's.
bool Tracing();
// The trace's file ("" when none is open).
std::string TracePath();

// Back to a fresh process's profiler: the trace finished, the overlay off, the history, phase
// colours and counters forgotten.
void Reset();

// The overlay's phase history records while it is wanted (from the next frame on).
void SetOverlay(bool wanted);
bool OverlayWanted();

// The frame loop's calls, once per frame, around the whole frame's work (the same span
// FrameStats measures): BeginFrame decides whether the frame records.
void BeginFrame(long frame);
void EndFrame();

// One phase: a span from construction to destruction, nested in the scopes open around it.
class Scope {
public:
    explicit Scope(const char* name) {
        if (Active()) [[unlikely]]
            Open(name);
    }
    ~Scope() {
        if (name_) [[unlikely]]
            Close();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Shown with the span (at most two; later ones are dropped).
    void Arg(const char* key, long long value) {
        if (name_) [[unlikely]]
            AddArg(key, value);
    }
    bool recording() const { return name_ != nullptr; }

private:
    void Open(const char* name);
    void Close();
    void AddArg(const char* key, long long value);
    // Only name_ is set while nothing records: the rest is Open's to fill.
    const char* name_ = nullptr;
    int64_t start_;
    const char* argKey_[2];
    long long argValue_[2];
};

// The frame loop's top-level phases, one after another: each Next ends the phase before it at
// the instant the next begins (one clock read per phase), so that together they tile the frame.
// Scopes opened meanwhile nest in the current phase.
//
//   profile::PhaseSequence phases;
//   phases.Next("input");  ...  phases.Next("Update");  ...  phases.End();
class PhaseSequence {
public:
    PhaseSequence() = default;
    ~PhaseSequence() { End(); }
    PhaseSequence(const PhaseSequence&) = delete;
    PhaseSequence& operator=(const PhaseSequence&) = delete;
    void Next(const char* name) {
        if (Active() || name_) [[unlikely]]
            Step(name);
    }
    void End() {
        if (name_) [[unlikely]]
            Step(nullptr);
    }

private:
    void Step(const char* name);
    const char* name_ = nullptr;
    int64_t start_ = 0;
};

// A moment on the main thread's track ("GC cycle").
void Instant(const char* name);

enum class Counter { LuaHeapBytes, DrawCalls, Quads };
inline constexpr int kCounters = 3;
// The counter's value for this frame (written to the trace at the frame's end). Main thread.
void SetCounter(Counter c, int64_t value);
// The last value set (0 before any).
int64_t CounterValue(Counter c);

// A span that may end on another thread or in a later frame. Begin (main thread) returns 0 when
// this frame does not record; End takes that id from any thread and does nothing for 0 or for an
// id of a trace that has finished since.
uint64_t AsyncBegin(const char* category, std::string_view name);
void AsyncEnd(const char* category, uint64_t id, std::string_view result = {});

// One sampled script stack, root first, frames separated by ';' ("main;Update;Layout"), that
// stands for `weight` samples. Main thread, while the frame records.
void Sample(std::string_view stack, int weight);
// The sampled code returned to the host: its open stack frames end now.
void EndSampledStack();
// What the samples so far stand for: `ticks` of the sampling timer (kept and dropped) over
// `cpuNs` of the process's CPU time; the trace records the milliseconds per sample.
void SetSampleCost(long ticks, int64_t cpuNs);

// The overlay's view of the last frames: each frame's work and its top-level phases.
inline constexpr int kMaxPhases = 16;
struct FramePhases {
    long frame = 0;
    int64_t startNs = 0;  // NowNs() at its start
    int64_t workNs = 0;
    int count = 0;
    const char* names[kMaxPhases] = {};
    int64_t ns[kMaxPhases] = {};
};
inline constexpr int kHistory = 240;
// Frames recorded, newest last (at most kHistory).
int HistorySize();
// `back` frames before the newest (0: the newest).
const FramePhases& History(int back);
// Every phase name seen so far in the history, in the order first seen (for stable colours).
int PhaseIndex(const char* name);

}  // namespace engine::profile
