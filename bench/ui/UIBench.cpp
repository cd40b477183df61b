// A busy screen: 2,000 widgets (sprites, textures and 200 labels) over 20 clipped panels.
//   BM_UIFrame_Null        layout, sort and submission of one frame to the null back-end
//   BM_SortVisitAnchor     sorting 2,000 (panel depth, widget depth) keys and visiting each once
//   BM_UIFrame_Offscreen   the frame's recorded quads drawn by the software target at
//                          1080 x 1920, on 1 thread and on 8 (wall time and all threads' CPU)
//   BM_UIFrame_OffscreenPath  the same on 1 thread with the scalar and the 128-bit span paths
//   BM_UIFrame_SdlSoftware the same quads, textures and clips through SDL2's own software
//                          renderer (SDL_RenderGeometry on a surface), textures uploaded once
//   BM_HitTest             10,000 pointer hit-tests over 2,000 colliders (index built per frame)
//   BM_LinearScanAnchor    10,000 points against 2,000 rectangles by plain linear scan
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <map>
#include <optional>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Screen2k.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"

using namespace engine;
using namespace engine::bench;

namespace {

Screen2k& Fixture() {
    static Screen2k s;
    return s;
}

void BM_UIFrame_Null(benchmark::State& state) {
    Fixture();
    NullRenderer r(kW, kH);
    UIDrawList list;
    list.Draw(r);  // labels rasterise once; later frames reuse them
    for (auto _ : state) {
        r.BeginFrame(Color::black());
        list.Draw(r);
        r.EndFrame();
        benchmark::DoNotOptimize(r.stats().quads);
    }
    // A label, not a counter: CSV output needs every benchmark to have the same counters.
    state.SetLabel(std::to_string(r.stats().quads) + " quads");
}
BENCHMARK(BM_UIFrame_Null)->Unit(benchmark::kMicrosecond);

void BM_SortVisitAnchor(benchmark::State& state) {
    struct Key {
        int panel, widget;
        void* item;
    };
    std::mt19937 rng(7);
    std::vector<Key> source(kWidgets);
    for (int i = 0; i < kWidgets; ++i)
        source[i] = {static_cast<int>(rng() % kPanels), static_cast<int>(rng() % 37), &source[i]};
    for (auto _ : state) {
        std::vector<Key> keys = source;
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.panel != b.panel ? a.panel < b.panel : a.widget < b.widget;
        });
        long sum = 0;
        for (const Key& k : keys) sum += k.widget + (k.item != nullptr);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SortVisitAnchor)->Unit(benchmark::kMicrosecond);

// Keeps what a frame submits, so each renderer is fed exactly the same work.
class RecordingRenderer : public Renderer {
public:
    struct Item {
        Quad quad;
        std::optional<IntRect> clip;
        Vector2 softness;
    };
    RecordingRenderer(int w, int h) : Renderer(w, h) {}
    RenderBackend backend() const override { return RenderBackend::Null; }
    void Draw(const Quad& q) override { items.push_back({q, clip_, clipSoftness_}); }
    std::vector<Item> items;
};

// The busy frame's quads, recorded once; the draw list stays alive because the quads point at
// its label bitmaps.
struct RecordedFrame {
    UIDrawList list;
    RecordingRenderer rec{kW, kH};
    RecordedFrame() {
        Fixture();
        rec.BeginFrame(Color::black());
        list.Draw(rec);
    }
};
RecordedFrame& Recorded() {
    static RecordedFrame f;
    return f;
}

void Replay(Renderer& r, const std::vector<RecordingRenderer::Item>& items) {
    std::optional<IntRect> current;
    for (const auto& it : items) {
        if (it.clip != current) {
            current = it.clip;
            r.SetClip(current);
        }
        r.SetClipSoftness(it.softness);
        r.Draw(it.quad);
    }
}

// Both sides report the wall time of a frame and the CPU time of the whole process (every
// thread). `threads`: the software target's thread count (1: everything on the calling thread).
void OffscreenFrames(benchmark::State& state, int threads, spans::Path path) {
    const auto& items = Recorded().rec.items;
    SoftwareRenderer r(kW, kH, threads);
    r.spanPath = path;
    auto frame = [&] {
        r.BeginFrame(Color::black());
        Replay(r, items);
        r.EndFrame();
    };
    // The steady state of a running game: both frame buffers made, the workers started.
    frame();
    frame();
    for (auto _ : state) frame();
    // It must have drawn every recorded quad, and they must show.
    long painted = 0;
    const Bitmap& f = r.frame();
    for (size_t i = 0; i < f.pixels.size(); i += 4)
        painted += f.pixels[i] != 0 || f.pixels[i + 1] != 0 || f.pixels[i + 2] != 0;
    if (r.threads() != threads || r.stats().quads != static_cast<long>(items.size()) ||
        r.stats().skipped != 0 || items.empty() ||
        painted < static_cast<long>(f.pixels.size() / 40))
        state.SkipWithError(("drew " + std::to_string(r.stats().quads) + " of " +
                             std::to_string(items.size()) + " quads, " + std::to_string(painted) +
                             " pixels painted")
                                .c_str());
    state.SetLabel(std::to_string(r.stats().quads) + " quads, " + spans::PathName(path));
}

// Arg: the thread count; the fastest span path this CPU has.
void BM_UIFrame_Offscreen(benchmark::State& state) {
    OffscreenFrames(state, static_cast<int>(state.range(0)), spans::AvailablePaths().back());
}
BENCHMARK(BM_UIFrame_Offscreen)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One thread, arg: the span path (0 scalar, 1 the 128-bit one that arm64 runs too).
void BM_UIFrame_OffscreenPath(benchmark::State& state) {
    auto path = static_cast<spans::Path>(state.range(0));
    const auto& paths = spans::AvailablePaths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        state.SkipWithError("no such span path on this CPU");
        return;
    }
    OffscreenFrames(state, 1, path);
}
BENCHMARK(BM_UIFrame_OffscreenPath)
    ->Arg(static_cast<int>(spans::Path::Scalar))
    ->Arg(static_cast<int>(spans::Path::Vector))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_UIFrame_SdlSoftware(benchmark::State& state) {
    const auto& items = Recorded().rec.items;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::map<const uint8_t*, SDL_Texture*> textures;
    for (const auto& it : items) {
        const ImageView& img = it.quad.image;
        if (img.empty() || textures.count(img.pixels)) continue;
        SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           img.width, img.height);
        SDL_UpdateTexture(t, nullptr, img.pixels, img.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        textures[img.pixels] = t;
    }
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    long drawn = 0, failed = 0;
    auto frame = [&] {
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        std::optional<IntRect> current;
        drawn = 0;
        for (const auto& it : items) {
            if (it.clip != current) {
                current = it.clip;
                SDL_Rect r{current ? current->x : 0, current ? current->y : 0,
                           current ? current->w : kW, current ? current->h : kH};
                SDL_RenderSetClipRect(sdl, current ? &r : nullptr);
            }
            const Quad& q = it.quad;
            Color32 c = Color32::From(q.color);
            SDL_Vertex v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = {{q.pos[i].x, q.pos[i].y}, {c.r, c.g, c.b, c.a}, {q.uv[i].x, q.uv[i].y}};
            SDL_Texture* t = q.image.empty() ? nullptr : textures[q.image.pixels];
            if (SDL_RenderGeometry(sdl, t, v, 4, indices, 6) == 0) ++drawn;
            else ++failed;
        }
        SDL_RenderFlush(sdl);
    };
    frame();
    frame();
    for (auto _ : state) frame();
    for (auto& [_, t] : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    // The same quads as the software target draws, every one of them.
    if (failed || drawn != static_cast<long>(items.size()) || drawn == 0)
        state.SkipWithError(
            ("SDL drew " + std::to_string(drawn) + " of " + std::to_string(items.size()) + " quads")
                .c_str());
    state.SetLabel(std::to_string(drawn) + " quads");
}
BENCHMARK(BM_UIFrame_SdlSoftware)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_HitTest(benchmark::State& state) {
    Screen2k& s = Fixture();
    long hits = 0;
    for (auto _ : state) {
        UICamera::Invalidate();  // a new frame: the index is rebuilt from the colliders
        for (const Vector2& p : s.points) hits += UICamera::Raycast(p) != nullptr;
    }
    benchmark::DoNotOptimize(hits);
    state.SetLabel(std::to_string(UICamera::colliderCount()) + " colliders");
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_LinearScanAnchor(benchmark::State& state) {
    Screen2k& s = Fixture();
    struct R {
        float x0, y0, x1, y1;
        int depth;
    };
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> x(0, kW), y(0, kH);
    std::vector<R> rects;
    for (int i = 0; i < kWidgets; ++i) {
        float rx = x(rng), ry = y(rng);
        rects.push_back({rx, ry, rx + 90, ry + 60, static_cast<int>(rng() % 37)});
    }
    long hits = 0;
    for (auto _ : state) {
        for (const Vector2& p : s.points) {
            int best = -1;
            for (const R& r : rects)
                if (p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1 && r.depth > best)
                    best = r.depth;
            hits += best >= 0;
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_LinearScanAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
