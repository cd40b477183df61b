// Frame-animation figures.
//   BM_EffectParse         ResetActions on a 5 MB effect file (cache cleared each time)
//   BM_DomParseAnchor      a plain RapidJSON DOM parse of the same bytes
//   BM_Players2000         one engine frame (null renderer) with 2,000 players on their sprites
//   BM_CounterLoopAnchor   2,000 frame counters advanced by the same timing rule
// `anim_bench --churn` instead runs 100,000 PlayEffect and completion cycles of a two-action
// effect and prints the resident memory after warm-up and at the end.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "shell/anim/ActionPlayer.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/EffectData.h"

using namespace engine;

namespace {

// About 5 MB: 400 actions of 80 frames, numbers written both as numbers and as strings.
const std::string& BigEffect() {
    // Built on the first call and then kept, so the timed loops never pay for it. The fixed seed
    // gives the same bytes in every run, and both parse benchmarks read this one string.
    static std::string text = [] {
        std::mt19937 rng(3);
        std::string s = "{";
        char buf[512];
        for (int a = 0; a < 400; ++a) {
            s += (a ? ",\"act_" : "\"act_") + std::to_string(a) + "\":{";
            for (int f = 0; f < 80; ++f) {
                // Each coordinate falls in -200 to 199. The fraction is appended as text below, so
                // x = -200 is written as -200.5.
                int x = static_cast<int>(rng() % 400) - 200,
                    y = static_cast<int>(rng() % 400) - 200;
                // Frame 10, for example, is the key frame and gets alpha 0.8, rotation 30.25,
                // scaleX "1.5" and scaleY 1.01. Every third frame, from 0, writes alpha as the
                // string "1" instead of a number. A record takes under 200 characters, well inside
                // the buffer.
                std::snprintf(
                    buf, sizeof buf,
                    "%s\"f%d\":{\"frame\":%d,\"bitmapName\":\"effect_sprite_%03d\",\"isKeyFrame\":%"
                    "d,"
                    "\"alpha\":%s,\"rotation\":%d.25,\"scaleX\":\"%d.5\",\"scaleY\":1.0%d,"
                    "\"position\":\"%d.5,%d.75\",\"flipX\":%d}",
                    f ? "," : "", f, f, f % 40, f == 10, f % 3 ? "0.8" : "\"1\"", f * 3 % 360,
                    f % 3, f % 9, x, y, f % 2);
                s += buf;
            }
            s += ",\"totalFrame\":80}";
        }
        return s + "}";
    }();
    return text;
}

// Times making an effect and filling it from the text, cache clearing included. The action count
// is kept from the last iteration and checked after the loop, so a load that fails is reported as
// an error and not as a fast time.
void BM_EffectParse(benchmark::State& state) {
    const std::string& text = BigEffect();
    size_t actions = 0;
    for (auto _ : state) {
        EffectData::ClearActionListCache();
        auto e = EffectData::MakeEffect("big", "big", "big_json");
        EffectData::ResetActions(*e, std::optional<std::string_view>(text));
        actions = e->actionList->size();
        benchmark::DoNotOptimize(e->maxKeyFrameCount);
    }
    if (actions != 400) state.SkipWithError("the effect did not load all its actions");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EffectParse)->Unit(benchmark::kMillisecond);

// The baseline for BM_EffectParse: same text and same byte count, but nothing is built beyond the
// DOM. The root object has one member per action, hence the 400; a parse error counts as 0 and
// fails the check.
void BM_DomParseAnchor(benchmark::State& state) {
    const std::string& text = BigEffect();
    size_t members = 0;
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        members = d.HasParseError() ? 0 : d.MemberCount();
        benchmark::DoNotOptimize(members);
    }
    if (members != 400) state.SkipWithError("the DOM parse failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DomParseAnchor)->Unit(benchmark::kMillisecond);

constexpr int kPlayers = 2000;
constexpr int kFrames = 24;

// A ready scene for the player benchmarks. The member order matters: the player is constructed
// from the scene and the clock, so both must be declared before it.
struct Stage {
    Scene scene;
    FixedClock clock{1.0 / 60.0};
    Player player{scene, &clock};
    std::vector<ActionPlayer*> players;
    Stage() {
        scene.MakeCurrent();
        RenderSystem::Options o;
        o.backend = RenderBackend::Null;
        RenderSystem::Attach(player, o);
        auto root = GameObject::Create("UI_Root");
        root->AddComponent<UIRoot>()->manualHeight = 1280;
        root->AddComponent<UIPanel>();
        std::vector<uint8_t> px(64 * 64 * 4, 200);
        Ref<Texture2D> tex(new Texture2D(64, 64));
        tex->SetPixels(64, 64, px);
        // Two 32x32 sprites side by side in the 64x64 texture; their names are the ones the frames
        // below ask for.
        Ref<Atlas> atlas(new Atlas("fx", tex, {{"a", 0, 0, 32, 32}, {"b", 32, 0, 32, 32}}));
        auto action = std::make_shared<AnimationAction>();
        action->actionName = "loop_0";
        action->totalFrame = kFrames;
        action->frameDict = std::make_shared<FrameDict>();
        // Neighbouring frames differ in sprite, scale, rotation and position, so no step between
        // frames leaves a player unchanged. Frame 23 has sprite "a", scale 1.23, rotation 345 and
        // position (23, -23). All players share this one action.
        for (int f = 0; f < kFrames; ++f) {
            auto fr = std::make_shared<AnimationFrameData>();
            fr->frame = f;
            fr->bitmapName = f % 2 ? "a" : "b";
            fr->scaleX = fr->scaleY = 1 + f * 0.01f;
            fr->rotation = static_cast<float>(f * 15);
            fr->position = {static_cast<float>(f), static_cast<float>(-f)};
            action->frameDict->Add(f, fr);
        }
        for (int i = 0; i < kPlayers; ++i) {
            auto go = GameObject::Create("p" + std::to_string(i));
            go->transform()->SetParent(root->transform(), false);
            auto* p = go->AddComponent<ActionPlayer>();
            p->setFramesPerSecond(30);
            p->Reset(action, atlas, i % 40, true);
            p->Play();
            // Spread the players over the rate so that about a third draw in any one frame.
            p->mDelta = (i % 3) / 60.0f;
            players.push_back(p);
        }
        // Runs a few frames here so that whatever the first frames do once stays out of the timed
        // loop.
        player.RunFrames(6);
    }
    // Sum of the players' frame indices, used by BM_Players2000 as a sign that the animation
    // moves.
    long drawn() const {
        long n = 0;
        for (auto* p : players) n += p->currentFrame;
        return n;
    }
};

// The library may call this function several times while it settles on an iteration count. The
// static stage is set up once, and later calls go on from where its players stand.
void BM_Players2000(benchmark::State& state) {
    static Stage stage;
    long before = stage.drawn();
    for (auto _ : state) stage.player.RunFrame();
    if (stage.drawn() == before) state.SkipWithError("no player advanced");
}
BENCHMARK(BM_Players2000)->Unit(benchmark::kMicrosecond);

// The players' own share: the update pass alone.
void BM_Players2000_Update(benchmark::State& state) {
    // A stage of its own, on the heap and never deleted, so its destructor does not run at exit.
    static Stage& stage = *new Stage;
    // RunUpdate is called directly, without a player frame around it, so the frame time is set by
    // hand to the stage's clock step.
    Time::unscaledDeltaTime = 1.0f / 60.0f;
    for (auto _ : state) stage.scene.RunUpdate();
}
BENCHMARK(BM_Players2000_Update)->Unit(benchmark::kMicrosecond);

// The least work the timing rule can cost: no objects, sprites or transforms. A counter at 0
// reaches 1/60, then 1/30, which is not above the rate, and moves on the third step. With starts
// of 0, 1/60 and 2/60, about 667 of the 2,000 move in each pass.
void BM_CounterLoopAnchor(benchmark::State& state) {
    struct Counter {
        float delta;
        int frame;
    };
    std::vector<Counter> c(kPlayers);
    for (int i = 0; i < kPlayers; ++i) c[i] = {(i % 3) / 60.0f, 0};
    const float rate = 1.0f / 30.0f;
    float step = 1.0f / 60.0f;
    // Hides the value of step from the optimiser, which could otherwise fold the arithmetic into
    // constants.
    benchmark::DoNotOptimize(step);
    for (auto _ : state) {
        for (auto& k : c) {
            k.delta += std::min(step, 1.0f);
            if (!(k.delta > rate)) continue;
            // The excess over the rate is dropped, not carried into the next frame.
            k.delta = 0;
            if (++k.frame >= kFrames) k.frame = 0;
        }
        // Makes the compiler treat the counters as read here, so it cannot drop or merge passes.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CounterLoopAnchor)->Unit(benchmark::kMicrosecond);

// Resident memory in KB. The second field of statm counts resident pages; with 4,096-byte pages,
// 1,000 of them give 4,000. If the file cannot be read the result is 0.
long RssKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Keeps up to 50 effects running and starts another whenever the pool offers one, until 100,000
// have completed. Memory that keeps growing between the two readings would show as a gap between
// rss_warm_kb and rss_end_kb. Returns 0 only when completions and key frames both match the cycle
// count.
int Churn() {
    Scene scene;
    scene.MakeCurrent();
    FixedClock clock(1.0 / 60.0);
    Player player(scene, &clock);
    auto parent = GameObject::Create("parent");
    const char* json =
        "{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1,"
        "\"position\":\"0,0\",\"isKeyFrame\":1}},"
        "\"b\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1,"
        "\"position\":\"1,1\"}}}";
    constexpr int kInFlight = 50, kCycles = 100000, kWarm = 10000;
    // The first instances are JSON effects the way scripts make them; every later cycle is a
    // PlayEffect out of the pool.
    long completed = 0, keys = 0;
    auto done = [&](GameObject*) { ++completed; };
    auto key = [&](GameObject*) { ++keys; };
    for (int i = 0; i < kInFlight; ++i) {
        auto e = EffectData::MakeUIEffect("fx/churn", 30, 30);
        EffectData::ResetActions(*e, std::optional<std::string_view>(json));
        auto go = GameObject::Create("fx");
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<ActionQueue>()->InitData(done, key, e, true);
    }
    long started = kInFlight, rssWarm = 0;
    auto* mgr = AnimationManager::Instance();
    while (completed < kCycles) {
        player.RunFrame();
        // The limit on started makes the total come out at exactly kCycles, since no surplus
        // effect is launched. If PlayEffect refuses, the loop leaves the rest for the next frame.
        while (started < kCycles && mgr->dictEffectPool.count("fx/churn")) {
            if (!mgr->PlayEffect("fx/churn", parent.get(), {0, 0}, done, key)) break;
            ++started;
        }
        // Zero means not sampled yet, so the reading is taken once, after the first frame that
        // brings completions to 10,000 or more.
        if (!rssWarm && completed >= kWarm) rssWarm = RssKb();
        // The limit is 5,000,000 frames, 50 for each cycle. Leaving here with cycles outstanding
        // makes ok false and the exit status 1.
        if (Time::frameCount > 50L * kCycles) break;  // stuck: reported below
    }
    long rssEnd = RssKb();
    // Only action "a" has a key frame, and just one, so every cycle must report one key and one
    // completion.
    bool ok = completed == kCycles && keys == kCycles;
    std::printf("churn cycles=%ld keys=%ld ok=%d rss_warm_kb=%ld rss_end_kb=%ld\n", completed, keys,
                ok ? 1 : 0, rssWarm, rssEnd);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetQuiet(true);
    // Checked before the benchmark library sees the arguments, and only in first position.
    if (argc > 1 && std::strcmp(argv[1], "--churn") == 0) return Churn();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
