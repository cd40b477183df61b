// A 1080x1920 screenshot encoded to PNG: the engine's writer against stb's, on the pixels of a
// real frame (the committed picture of the widget screen test). Both outputs are decoded once
// and must give back the frame's pixels before anything is timed.

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace {

const engine::Bitmap& Frame() {
    static engine::Bitmap frame = [] {
        engine::Bitmap b;
        // A picture that did not load fails every side's size check (Checked).
        (void)engine::ReadPng(
            SHELL_SOURCE_DIR "/tests/engine/render/expected/ui_widgets_1080x1920.png", b);
        return b;
    }();
    return frame;
}

std::vector<uint8_t> StbEncode(const engine::Bitmap& b) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, b.width, b.height, 4, b.pixels.data(), b.width * 4);
    return out;
}

bool DecodesTo(const std::vector<uint8_t>& png, const engine::Bitmap& b) {
    int w = 0, h = 0, n = 0;
    unsigned char* px =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    bool same =
        px && w == b.width && h == b.height && std::equal(b.pixels.begin(), b.pixels.end(), px);
    stbi_image_free(px);
    return same;
}

bool Checked(benchmark::State& state, const std::vector<uint8_t>& png) {
    const auto& frame = Frame();
    if (frame.width != 1080 || frame.height != 1920) {
        state.SkipWithError("the test picture did not load");
        return false;
    }
    if (!DecodesTo(png, frame)) {
        state.SkipWithError("the PNG does not decode to the frame");
        return false;
    }
    state.counters["bytes"] = static_cast<double>(png.size());
    return true;
}

void BM_ScreenshotPng(benchmark::State& state) {
    std::vector<uint8_t> png;
    engine::EncodePng(Frame(), png);
    if (!Checked(state, png)) return;
    for (auto _ : state) {
        engine::EncodePng(Frame(), png);
        benchmark::DoNotOptimize(png.data());
    }
}

void BM_StbPngAnchor(benchmark::State& state) {
    if (!Checked(state, StbEncode(Frame()))) return;
    for (auto _ : state) {
        auto png = StbEncode(Frame());
        benchmark::DoNotOptimize(png.data());
    }
}

}  // namespace

BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StbPngAnchor)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
