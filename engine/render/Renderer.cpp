#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/SoftwareRenderer.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Render};
}  // namespace

namespace engine {

IntRect IntRect::Intersect(const IntRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    // {0,0,100,100} and {80,50,50,20} give {80,50,20,20}; rectangles that do not meet get a zero
    // width or height, never a negative one.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool QuadIsDrawable(const Quad& q) {
    // Written so that a NaN fails every comparison and so the test.
    auto within = [](float v) { return v >= -kMaxQuadCoordinate && v <= kMaxQuadCoordinate; };
    for (int i = 0; i < 4; ++i) {
        if (!within(q.pos[i].x) || !within(q.pos[i].y)) return false;
        if (!std::isfinite(q.uv[i].x) || !std::isfinite(q.uv[i].y)) return false;
    }
    return std::isfinite(q.color.r) && std::isfinite(q.color.g) && std::isfinite(q.color.b) &&
           std::isfinite(q.color.a);
}

const char* BackendName(RenderBackend b) {
    switch (b) {
        case RenderBackend::Window:
            return "window";
        case RenderBackend::Offscreen:
            return "offscreen";
        case RenderBackend::Null:
            return "null";
    }
    return "?";
}

void Renderer::BeginFrame(Color) {
    ++stats_.frames;
    stats_.quads = 0;
    stats_.clipped = 0;
    stats_.skipped = 0;
    stats_.batches = 0;
    SetClip(std::nullopt);
}

void Renderer::SetClip(std::optional<IntRect> clip) {
    clip_ = clip;
    // Softness belongs to one clip, so SetClipSoftness has to come after SetClip.
    clipSoftness_ = {};
    IntRect full{0, 0, width_, height_};
    effectiveClip_ = clip_ ? full.Intersect(*clip_) : full;
}

bool Renderer::SaveScreenshot(const std::string& path) {
    Bitmap frame;
    if (!ReadPixels(frame)) {
        kLog.Warningf("screenshot: the %s back-end keeps no pixels", BackendName(backend()));
        return false;
    }
    // A session names pictures in folders of its own ("shots/list.png"): make them.
    std::error_code ec;
    if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);
    if (!WritePng(path, frame)) {
        kLog.Errorf("screenshot: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<Renderer> CreateRenderer(RenderBackend backend, int width, int height,
                                         const std::string& title) {
    switch (backend) {
        case RenderBackend::Null:
            return std::make_unique<NullRenderer>(width, height);
        case RenderBackend::Offscreen:
            return std::make_unique<SoftwareRenderer>(width, height);
        case RenderBackend::Window:
            return SdlRenderer::Open(width, height, title);
    }
    return nullptr;
}

}  // namespace engine
