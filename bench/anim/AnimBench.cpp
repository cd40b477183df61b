// Frame-animation figures.
//   BM_EffectParse         ResetActions on a 5 MB effect file (cache cleared each time)
//   BM_DomParseAnchor      a plain RapidJSON DOM parse of the same bytes
//   BM_Players2000         one engine frame (null renderer) with 2,000 players on their sprites
//   BM_Players2000_Update  the update pass of that frame alone
//   BM_PlainPlayersAnchor  the players' work as a plain loop: each drawn frame's sprite, size,
//                          alpha, scale, position and rotation, then the 2,000 screen quads
//   BM_PlainPlayersAnchor_Update  that loop without the quads
// Before any of these is timed, both sides run 30 frames from the same start on the same frame
// times and must show the same frame on every player and submit the same quads.
// `anim_bench --churn` instead runs 100,000 PlayEffect and completion cycles of a two-action
// effect and prints the resident memory after warm-up and at the end.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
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
#include "engine/render/Renderer.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UIDrawList.h"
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

// What frame `f` of the players' action shows: one of two sprites, a growing scale, a turn and
// a drift.
struct FrameSpec {
    const char* sprite;
    float scale, rotation;
    Vector2 position;
};
FrameSpec SpecOf(int f) {
    return {f % 2 ? "a" : "b",
            1 + f * 0.01f,
            static_cast<float>(f * 15),
            {static_cast<float>(f), static_cast<float>(-f)}};
}

Ref<Atlas> MakeAtlas() {
    std::vector<uint8_t> px(64 * 64 * 4, 200);
    Ref<Texture2D> tex(new Texture2D(64, 64));
    tex->SetPixels(64, 64, px);
    return Ref<Atlas>(new Atlas("fx", tex, {{"a", 0, 0, 32, 32}, {"b", 32, 0, 32, 16}}));
}

// The players spread over the rate so that about a third draw in any one frame.
float StartDelta(int i) { return (i % 3) / 60.0f; }

struct Stage {
    Scene scene;
    FixedClock clock{1.0 / 60.0};
    Player player{scene, &clock};
    std::vector<ActionPlayer*> players;
    Ref<Atlas> atlas = MakeAtlas();
    // Time::unscaledDeltaTime of each frame run so far, for the anchor to replay.
    std::vector<float> steps;
    Stage() {
        scene.MakeCurrent();
        RenderSystem::Options o;
        o.backend = RenderBackend::Null;
        RenderSystem::Attach(player, o);
        auto root = GameObject::Create("UI_Root");
        root->AddComponent<UIRoot>()->manualHeight = 1280;
        root->AddComponent<UIPanel>();
        auto action = std::make_shared<AnimationAction>();
        action->actionName = "loop_0";
        action->totalFrame = kFrames;
        action->frameDict = std::make_shared<FrameDict>();
        for (int f = 0; f < kFrames; ++f) {
            FrameSpec spec = SpecOf(f);
            auto fr = std::make_shared<AnimationFrameData>();
            fr->frame = f;
            fr->bitmapName = spec.sprite;
            fr->scaleX = fr->scaleY = spec.scale;
            fr->rotation = spec.rotation;
            fr->position = spec.position;
            action->frameDict->Add(f, fr);
        }
        for (int i = 0; i < kPlayers; ++i) {
            auto go = GameObject::Create("p" + std::to_string(i));
            go->transform()->SetParent(root->transform(), false);
            auto* p = go->AddComponent<ActionPlayer>();
            p->setFramesPerSecond(30);
            p->Reset(action, atlas, i % 40, true);
            p->Play();
            p->mDelta = StartDelta(i);
            players.push_back(p);
        }
        for (int f = 0; f < 6; ++f) Frame();
    }
    void Frame() {
        player.RunFrame();
        steps.push_back(Time::unscaledDeltaTime);
    }
    // Frames drawn by the first player of each of the three phases: one a frame, once counting.
    long drawn = 0;
    void CountDraws() {
        for (int i = 0; i < 3; ++i) players[i]->onEnterFrame = [this](int) { ++drawn; };
    }
};

// The anchor: the players' own work as a plain loop over arrays does it. Per player the frame
// timing and, on each drawn frame, the frame's sprite (resolved once, as such a loop keeps it),
// size, alpha, scale, position and rotation (Apply); then every sprite's screen quad: corners
// through its placement, texture coordinates and alpha (BuildQuads).
struct PlainStage {
    struct Frame {
        const AtlasSprite* sprite;
        Vector2 uv0, uv1;  // the sprite's texture corners, top-left and bottom-right
        float alpha, scaleX, scaleY;
        int flipX;
        Vector2 position;
        Quaternion turn;
    };
    struct State {
        float delta = 0;
        int frame = 0;
        const AtlasSprite* sprite = nullptr;
        Vector2 uv0, uv1;
        int w = 0, h = 0;
        float alpha = 0;
        Vector3 scale{1, 1, 1}, position{};
        Quaternion rotation{};
    };
    Ref<Atlas> atlas;
    std::vector<Frame> frames;
    std::vector<State> players;
    std::vector<Quad> quads;
    float rate = 1.0f / 30.0f;
    float ppu, cx, cy;
    long applied = 0;

    PlainStage(Ref<Atlas> a, int w, int h, float pixelsPerUnit)
        : atlas(std::move(a)), ppu(pixelsPerUnit), cx(w * 0.5f), cy(h * 0.5f) {
        const Texture& tex = *atlas->texture();
        float W = static_cast<float>(tex.width()), H = static_cast<float>(tex.height());
        for (int f = 0; f < kFrames; ++f) {
            FrameSpec spec = SpecOf(f);
            const AtlasSprite* s = atlas->GetSprite(spec.sprite);
            frames.push_back({s,
                              {s->x / W, s->y / H},
                              {(s->x + s->width) / W, (s->y + s->height) / H},
                              1.0f,
                              spec.scale,
                              spec.scale,
                              0,
                              spec.position,
                              Quaternion::AngleAxis(-spec.rotation, {0, 0, 1})});
        }
        players.resize(kPlayers);
        for (int i = 0; i < kPlayers; ++i) players[i].delta = StartDelta(i);
        quads.resize(kPlayers);
    }
    void Apply(float step) {
        for (State& p : players) {
            p.delta += std::min(step, ActionPlayer::kMaxStep);
            if (!(p.delta > rate)) continue;
            p.delta = 0;
            const Frame& f = frames[p.frame];
            p.sprite = f.sprite;
            p.uv0 = f.uv0, p.uv1 = f.uv1;
            p.w = f.sprite->width;
            p.h = f.sprite->height;
            p.alpha = f.alpha;
            float flip = f.flipX == 1 ? -1.0f : 1.0f;
            p.scale = {flip * f.scaleX, f.scaleY, 0};
            p.position = {f.position.x, -f.position.y, 0};
            p.rotation = f.turn;
            if (++p.frame >= kFrames) p.frame = 0;
            ++applied;
        }
    }
    void BuildQuads() {
        ImageView image = atlas->texture()->view();
        for (size_t i = 0; i < players.size(); ++i) {
            const State& p = players[i];
            Vector3 ax = p.rotation * Vector3{p.scale.x, 0, 0};
            Vector3 ay = p.rotation * Vector3{0, p.scale.y, 0};
            float l = -0.5f * p.w, b = -0.5f * p.h, r = l + p.w, t = b + p.h;
            const Vector2 corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
            const Vector2 uvs[4] = {p.uv0, {p.uv1.x, p.uv0.y}, p.uv1, {p.uv0.x, p.uv1.y}};
            Quad& q = quads[i];
            q.image = image;
            for (int k = 0; k < 4; ++k) {
                float wx = p.position.x + ax.x * corners[k].x + ay.x * corners[k].y;
                float wy = p.position.y + ax.y * corners[k].x + ay.y * corners[k].y;
                q.pos[k] = {cx + wx * ppu, cy - wy * ppu};
                q.uv[k] = uvs[k];
            }
            q.color = {1, 1, 1, p.alpha};
        }
    }
};

// Keeps the quads a draw list submits.
class Recorder : public Renderer {
public:
    Recorder(int w, int h) : Renderer(w, h) {}
    RenderBackend backend() const override { return RenderBackend::Null; }
    void Draw(const Quad& q) override { quads.push_back(q); }
    std::vector<Quad> quads;
};

bool Near(Vector2 a, Vector2 b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// Both sides from the same start, stepped by the same frame times, then frame by frame: the same
// frame on every player, and the quads ours submits equal to the anchor's.
struct Sides {
    Stage& ours;
    PlainStage plain;
    std::string failure;  // empty: both sides did the same work

    Sides() : ours(*new Stage), plain(ours.atlas, 720, 1280, UIRoot::PixelsPerUnit(1280)) {
        for (float step : ours.steps) plain.Apply(step);
        for (int f = 0; f < 30 && failure.empty(); ++f) {
            ours.Frame();
            plain.Apply(ours.steps.back());
            plain.BuildQuads();
            Compare(f);
        }
        ours.CountDraws();
    }
    void Compare(int f) {
        auto fail = [&](const std::string& what) {
            failure = "frame " + std::to_string(f) + ": " + what;
        };
        for (int i = 0; i < kPlayers; ++i)
            if (ours.players[i]->currentFrame != plain.players[i].frame)
                return fail("player " + std::to_string(i) + " is on another frame");
        UIDrawList& list = RenderSystem::Instance()->drawList();
        Renderer& r = RenderSystem::Instance()->renderer();
        Recorder rec(r.width(), r.height());
        list.Draw(rec);
        auto entries = list.entries();
        if (rec.quads.size() != static_cast<size_t>(kPlayers) || entries.size() != rec.quads.size())
            return fail(std::to_string(rec.quads.size()) + " quads drawn");
        std::unordered_map<const GameObject*, int> index;
        for (int i = 0; i < kPlayers; ++i) index[ours.players[i]->gameObject()] = i;
        for (size_t k = 0; k < entries.size(); ++k) {
            auto it = index.find(entries[k].widget->gameObject());
            if (it == index.end()) return fail("a quad of no player");
            const Quad& a = rec.quads[k];
            const Quad& b = plain.quads[it->second];
            for (int c = 0; c < 4; ++c)
                if (!Near(a.pos[c], b.pos[c], 1e-3f) || !Near(a.uv[c], b.uv[c], 1e-6f))
                    return fail("player " + std::to_string(it->second) + ": another quad");
            if (!(a.color == b.color) || a.image.pixels != b.image.pixels)
                return fail("player " + std::to_string(it->second) + ": another colour or image");
        }
    }
};

Sides& TheSides() {
    static Sides& s = *new Sides;
    return s;
}

// 1/60 s, read where the compiler cannot fold it. Not through DoNotOptimize: GCC may take the
// register choice of its "+m,r" constraint and then read the value from a stack slot that was
// never written (the loop then adds garbage).
float OpaqueStep() {
    static volatile float step = 1.0f / 60.0f;
    return step;
}

bool SameWork(benchmark::State& state) {
    const std::string& failure = TheSides().failure;
    if (failure.empty()) return true;
    state.SkipWithError(("the sides differ: " + failure).c_str());
    return false;
}

void BM_Players2000(benchmark::State& state) {
    if (!SameWork(state)) return;
    Stage& stage = TheSides().ours;
    long before = stage.drawn;
    for (auto _ : state) stage.player.RunFrame();
    if (stage.drawn - before != state.iterations())
        state.SkipWithError("the players did not draw every third frame");
    if (RenderSystem::Instance()->renderer().stats().quads != kPlayers)
        state.SkipWithError("the frame did not draw every player");
}
BENCHMARK(BM_Players2000)->Unit(benchmark::kMicrosecond);

// The players' own share: the update pass alone.
void BM_Players2000_Update(benchmark::State& state) {
    if (!SameWork(state)) return;
    Stage& stage = TheSides().ours;
    long before = stage.drawn;
    Time::unscaledDeltaTime = 1.0f / 60.0f;
    for (auto _ : state) stage.scene.RunUpdate();
    if (stage.drawn - before != state.iterations())
        state.SkipWithError("the players did not draw every third frame");
}
BENCHMARK(BM_Players2000_Update)->Unit(benchmark::kMicrosecond);

// The anchors apply a third of the players a frame: 667, 667 and 666 of them by turns.
void CheckThirdApplied(benchmark::State& state, long applied) {
    long n = state.iterations();
    if (applied < n * 666 || applied > n * 667)
        state.SkipWithError("the players did not draw every third frame");
}

// The plain loop: each player's timing and applied frame, then (for the whole frame) the quads.
void RunPlain(benchmark::State& state, bool quads) {
    if (!SameWork(state)) return;
    PlainStage& plain = TheSides().plain;
    long before = plain.applied;
    float step = OpaqueStep();
    for (auto _ : state) {
        plain.Apply(step);
        if (quads) plain.BuildQuads();
        benchmark::ClobberMemory();
    }
    CheckThirdApplied(state, plain.applied - before);
}

void BM_PlainPlayersAnchor(benchmark::State& state) { RunPlain(state, true); }
BENCHMARK(BM_PlainPlayersAnchor)->Unit(benchmark::kMicrosecond);

// The anchor of the update pass: the timing and the applied frames without the quads.
void BM_PlainPlayersAnchor_Update(benchmark::State& state) { RunPlain(state, false); }
BENCHMARK(BM_PlainPlayersAnchor_Update)->Unit(benchmark::kMicrosecond);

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
