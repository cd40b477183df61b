// Frame loop overhead: 10,000 objects with one updating component each, against a plain loop
// of 10,000 virtual calls doing the same work. The anchor's classes have external linkage and
// two overrides, so the compiler cannot know the class behind a pointer and really calls; with
// one class it knew, it would turn the calls into inlined adds (BM_InlinedAdds, for reference).
// The frame profiler's cost: the same frames with a trace recording, and a phase scope with
// nothing recording against the bare loop around it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace {

constexpr int kObjects = 10000;

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

// Whether each object turned exactly `steps` times (the angles are exact multiples of 0.5).
template <typename T>
bool Stepped(const std::vector<T>& objects, int64_t steps) {
    for (const auto& o : objects)
        if (o->angle != 0.5f * static_cast<float>(steps)) return false;
    return true;
}

// kObjects spinners in the scene, stepped once by a first frame.
std::vector<Spinner*> AddSpinners(engine::Player& player) {
    std::vector<Spinner*> spinners;
    for (int i = 0; i < kObjects; ++i)
        spinners.push_back(engine::GameObject::Create("o")->AddComponent<Spinner>());
    player.RunFrame();
    return spinners;
}

void BM_FrameLoop(benchmark::State& state) {
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    player.uncapped = true;
    std::vector<Spinner*> spinners = AddSpinners(player);
    for (auto _ : state) player.RunFrame();
    // Every component stepped once per frame, or the figure is not this benchmark's work.
    if (!Stepped(spinners, state.iterations() + 1))
        state.SkipWithError("a component missed a frame");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);

// The same frames while a trace records every one of them (and the overlay's history).
void BM_FrameLoopProfiled(benchmark::State& state) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("frame-bench-" + std::to_string(getpid()) + ".json"))
                           .string();
    std::string error;
    if (!engine::profile::StartTrace(path, {}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::profile::SetOverlay(true);
    {
        engine::Scene scene;
        engine::FixedClock clock;
        engine::Player player(scene, &clock);
        player.uncapped = true;
        std::vector<Spinner*> spinners = AddSpinners(player);
        int64_t frames = 0;
        for (auto _ : state) {
            player.RunFrame();
            frames += engine::profile::History(0).frame == engine::Time::frameCount;
        }
        if (!Stepped(spinners, state.iterations() + 1))
            state.SkipWithError("a component missed a frame");
        else if (frames != static_cast<int64_t>(state.iterations()))
            state.SkipWithError("a frame was not recorded");
        state.SetItemsProcessed(state.iterations() * kObjects);
    }
    engine::profile::SetOverlay(false);
    bool written = true;
    engine::profile::StopTrace(&written);
    if (!written) state.SkipWithError("the trace was not written");
    std::filesystem::remove(path);
}
BENCHMARK(BM_FrameLoopProfiled)->Unit(benchmark::kMicrosecond);

constexpr int kScopes = 1000;

// A phase scope with nothing recording: what every phase of the frame loop costs when off.
void BM_ScopeOff(benchmark::State& state) {
    int64_t bodies = 0;
    if (engine::profile::Armed()) state.SkipWithError("the profiler is armed");
    for (auto _ : state) {
        for (int i = 0; i < kScopes; ++i) {
            engine::profile::Scope scope("phase");
            benchmark::DoNotOptimize(bodies += 1);
        }
    }
    // A scope that recorded would have grown the history of a frame: none began.
    if (bodies != state.iterations() * kScopes || engine::profile::Active())
        state.SkipWithError("a scope recorded");
    state.SetItemsProcessed(state.iterations() * kScopes);
}
BENCHMARK(BM_ScopeOff);

// The same loop and body with, instead of the scope, one test of a global flag that is off: what
// "one predictable branch per phase" costs.
std::atomic<bool> gOff{false};
void BM_FlagBranch(benchmark::State& state) {
    int64_t bodies = 0, taken = 0;
    for (auto _ : state) {
        for (int i = 0; i < kScopes; ++i) {
            if (gOff.load(std::memory_order_relaxed)) [[unlikely]]
                ++taken;
            benchmark::DoNotOptimize(bodies += 1);
        }
    }
    if (bodies != state.iterations() * kScopes || taken != 0)
        state.SkipWithError("a body was skipped");
    state.SetItemsProcessed(state.iterations() * kScopes);
}
BENCHMARK(BM_FlagBranch);

}  // namespace

struct FrameBenchBase {
    virtual ~FrameBenchBase() = default;
    virtual void Update() = 0;
    float angle = 0;
};
struct FrameBenchTurner : FrameBenchBase {
    void Update() override { angle += 0.5f; }
};
// Never made at run time (the choice below is opaque to the compiler).
struct FrameBenchOther : FrameBenchBase {
    void Update() override { angle += 0.25f; }
};

namespace {

std::unique_ptr<FrameBenchBase> MakeTurner() {
    static volatile bool other = false;
    if (other) return std::make_unique<FrameBenchOther>();
    return std::make_unique<FrameBenchTurner>();
}

// Updates every object once an iteration, then checks that each was updated every time.
template <typename T>
void UpdateAll(benchmark::State& state, const std::vector<std::unique_ptr<T>>& v,
               const char* missed) {
    for (auto _ : state) {
        for (auto& b : v) b->Update();
        benchmark::ClobberMemory();
    }
    if (!Stepped(v, state.iterations())) state.SkipWithError(missed);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<FrameBenchBase>> v;
    for (int i = 0; i < kObjects; ++i) v.push_back(MakeTurner());
    UpdateAll(state, v, "an object missed a call");
}
BENCHMARK(BM_VirtualCalls)->Unit(benchmark::kMicrosecond);

// The same calls on objects allocated between other allocations, as a scene's objects are.
void BM_VirtualCallsScattered(benchmark::State& state) {
    std::vector<std::unique_ptr<FrameBenchBase>> v;
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < kObjects; ++i) {
        v.push_back(MakeTurner());
        between.push_back(std::make_unique<char[]>(300));
    }
    UpdateAll(state, v, "an object missed a call");
}
BENCHMARK(BM_VirtualCallsScattered)->Unit(benchmark::kMicrosecond);

// The same adds where the compiler sees the one class there is: no call is left (what this
// file's anchor measured before its classes were hidden from the compiler).
struct Inlined {
    virtual ~Inlined() = default;
    virtual void Update() = 0;
    float angle = 0;
};
struct InlinedTurner : Inlined {
    void Update() override { angle += 0.5f; }
};

void BM_InlinedAdds(benchmark::State& state) {
    std::vector<std::unique_ptr<Inlined>> v;
    for (int i = 0; i < kObjects; ++i) v.push_back(std::make_unique<InlinedTurner>());
    UpdateAll(state, v, "an object missed an add");
}
BENCHMARK(BM_InlinedAdds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
