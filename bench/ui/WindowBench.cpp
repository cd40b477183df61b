// Frames per second of the 2,000-widget screen in an SDL window (run it under Xvfb):
//   ours    the toolkit laying out and submitting the screen to the window back-end each frame
//   anchor  a minimal SDL program: the same recorded quads, textures and clips, one
//           SDL_RenderGeometry per run of one texture and clip, in a window of the same size
// Prints "ui_window_fps ours=... anchor=..." once both sides drew the same number of quads in
// every round. The first window of a process pays the GL driver's start (its shaders compiled,
// the X server's buffers made): one untimed round of each side first, then rounds that take
// turns going first, and the median frame rate of each side.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "Screen2k.h"
#include "engine/render/SdlRenderer.h"
#include "engine/ui/UIDrawList.h"

using namespace engine;
using namespace engine::bench;

namespace {

constexpr int kFrames = 30, kRounds = 5;

// Keeps what a frame submits, with the clip each quad was drawn under.
class RecordingRenderer : public Renderer {
public:
    struct Item {
        Quad quad;
        IntRect clip;
    };
    RecordingRenderer(int w, int h) : Renderer(w, h) {}
    RenderBackend backend() const override { return RenderBackend::Null; }
    // A quad whose effective clip is empty is counted as clipped and not kept, so the recorded
    // items correspond to quads minus clipped in Ours, and main can compare the two counts.
    void Draw(const Quad& q) override {
        ++stats_.quads;
        if (EffectiveClip().empty()) ++stats_.clipped;
        else items.push_back({q, EffectiveClip()});
    }
    std::vector<Item> items;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Ours: frames per second, and the quads the last frame submitted (not clipped away).
bool Ours(double& fps, long& quads) {
    auto r = SdlRenderer::Open(kW, kH, "ui_window_bench");
    if (!r) return false;
    UIDrawList list;
    for (int i = 0; i < 3; ++i) {  // labels rasterise and textures upload once
        r->BeginFrame(Color::black());
        list.Draw(*r);
        r->EndFrame();
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        r->BeginFrame(Color::black());
        list.Draw(*r);
        r->EndFrame();
    }
    fps = kFrames / Seconds(start);
    quads = r->stats().quads - r->stats().clipped;
    std::printf("# ours: %ld quads in %ld geometry calls a frame\n", quads, r->stats().batches);
    return true;
}

// Replays the recorded items with plain SDL calls. Returns false when the video subsystem, window
// or renderer cannot be had, or when a geometry call failed in some frame; the quad count is that
// of the last frame.
bool Anchor(const RecordingRenderer& rec, double& fps, long& quads) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* win = SDL_CreateWindow("anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW,
                                       kH, SDL_WINDOW_SHOWN);
    SDL_Renderer* sdl = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (win && !sdl) sdl = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) return false;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdl, &info) == 0) std::printf("# SDL renderer: %s\n", info.name);
    const uint32_t whitePixel = 0xffffffff;
    // Untextured quads use this single white texel: SDL multiplies texture and vertex colour, so
    // they take the textured path and still come out in their own colour.
    SDL_Texture* white =
        SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
    SDL_UpdateTexture(white, nullptr, &whitePixel, 4);
    SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
    // Keyed by pixel address, so quads showing the same pixels share one texture, uploaded once.
    // The views in rec must still point at live pixels here.
    std::map<const uint8_t*, SDL_Texture*> textures;
    for (const auto& it : rec.items) {
        const ImageView& img = it.quad.image;
        if (img.empty() || textures.count(img.pixels)) continue;
        SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           img.width, img.height);
        SDL_UpdateTexture(t, nullptr, img.pixels, img.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        textures[img.pixels] = t;
    }
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    long drawn = 0;
    bool ok = true;
    auto frame = [&] {
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        drawn = 0;
        // The unset clip differs from the first item's, so that item calls flush, which returns on
        // empty vertices before it would read the unset clip.
        SDL_Texture* batchTex = nullptr;
        std::optional<IntRect> batchClip;
        auto flush = [&] {
            if (vertices.empty()) return;
            SDL_Rect r{batchClip->x, batchClip->y, batchClip->w, batchClip->h};
            SDL_RenderSetClipRect(sdl, &r);
            // One failed call keeps ok false through the later frames, and Anchor returns it at
            // the end.
            ok &= SDL_RenderGeometry(sdl, batchTex, vertices.data(), int(vertices.size()),
                                     indices.data(), int(indices.size())) == 0;
            drawn += long(vertices.size() / 4);
            vertices.clear();
            indices.clear();
        };
        for (const auto& it : rec.items) {
            const Quad& q = it.quad;
            SDL_Texture* t = q.image.empty() ? white : textures[q.image.pixels];
            // Merging just neighbours keeps the paint order: textures A, A, B, A under one clip
            // make three calls, not two.
            if (t != batchTex || it.clip != batchClip) {
                // Flush reads batchTex and batchClip, so the pending quads must go out before
                // these change.
                flush();
                batchTex = t, batchClip = it.clip;
            }
            Color32 c = Color32::From(q.color);
            int base = int(vertices.size());
            for (int i = 0; i < 4; ++i)
                vertices.push_back(
                    {{q.pos[i].x, q.pos[i].y}, {c.r, c.g, c.b, c.a}, {q.uv[i].x, q.uv[i].y}});
            // Two triangles share the diagonal from corner 0 to corner 2. For the second quad of a
            // batch base is 4, giving 4 5 6 and 4 6 7.
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
        }
        flush();
        SDL_RenderPresent(sdl);
    };
    for (int i = 0; i < 3; ++i) frame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    fps = kFrames / Seconds(start);
    quads = drawn;
    // Textures go before their renderer, because SDL_DestroyRenderer frees the ones it still
    // holds.
    for (auto& [_, t] : textures) SDL_DestroyTexture(t);
    SDL_DestroyTexture(white);
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

}  // namespace

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main() {
    Screen2k screen;
    RecordingRenderer rec(kW, kH);
    UIDrawList list;
    rec.BeginFrame(Color::black());
    list.Draw(rec);
    std::vector<double> ours, anchor;
    for (int round = -1; round < kRounds; ++round) {
        double o = 0, a = 0;
        long ourQuads = 0, anchorQuads = 0;
        bool oursFirst = round % 2 != 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                if (!Ours(o, ourQuads)) {
                    std::printf("# ui_window_fps: no window (%s)\n", SDL_GetError());
                    return 0;
                }
            } else if (!Anchor(rec, a, anchorQuads)) {
                std::printf("# ui_window_fps: the SDL program failed (%s)\n", SDL_GetError());
                return 0;
            }
        }
        if (ourQuads != anchorQuads || ourQuads == 0) {
            std::printf("# ui_window_fps: ours drew %ld quads, the SDL program %ld\n", ourQuads,
                        anchorQuads);
            return 0;
        }
        if (round < 0) continue;  // the driver's warm-up
        ours.push_back(o);
        anchor.push_back(a);
    }
    double o = Median(ours), a = Median(anchor);
    std::printf("# ui_window_fps: ours %.1f..%.1f fps, anchor %.1f..%.1f fps over %d rounds\n",
                *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()),
                *std::min_element(anchor.begin(), anchor.end()),
                *std::max_element(anchor.begin(), anchor.end()), kRounds);
    std::printf("ui_window_fps_1080x1920 ours=%.1ffps anchor=%.1ffps ratio=%.3f target=>=0.8\n", o,
                a, o / a);
    return 0;
}
