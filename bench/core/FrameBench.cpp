// Frame loop overhead: 10,000 objects with one updating component each, against a plain loop
// of 10,000 virtual calls doing the same work.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"

namespace {

constexpr int kObjects = 10000;

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

void BM_FrameLoop(benchmark::State& state) {
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    player.uncapped = true;
    for (int i = 0; i < kObjects; ++i) engine::GameObject::Create("o")->AddComponent<Spinner>();
    player.RunFrame();
    for (auto _ : state) player.RunFrame();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);

struct Base {
    virtual ~Base() = default;
    virtual void Update() = 0;
};
struct Impl : Base {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

void BM_VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Base>> v;
    for (int i = 0; i < kObjects; ++i) v.push_back(std::make_unique<Impl>());
    for (auto _ : state) {
        for (auto& b : v) b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VirtualCalls)->Unit(benchmark::kMicrosecond);

// The same calls on objects allocated between other allocations, as a scene's objects are.
void BM_VirtualCallsScattered(benchmark::State& state) {
    std::vector<std::unique_ptr<Base>> v;
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < kObjects; ++i) {
        v.push_back(std::make_unique<Impl>());
        between.push_back(std::make_unique<char[]>(300));
    }
    for (auto _ : state) {
        for (auto& b : v) b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VirtualCallsScattered)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
