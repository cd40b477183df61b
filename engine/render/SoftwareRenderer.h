#pragma once
// Offscreen target rendered on the CPU: bilinear-sampled quads, straight-alpha "over"
// blending, scissor clipping. Deterministic, so screenshots can be compared with expected PNGs.

#include "engine/render/Renderer.h"

namespace engine {

class SoftwareRenderer : public Renderer {
public:
    SoftwareRenderer(int w, int h);
    RenderBackend backend() const override { return RenderBackend::Offscreen; }
    void BeginFrame(Color clear) override;
    void Draw(const Quad& q) override;
    void EndFrame() override;
    bool ReadPixels(Bitmap& out) override;
    // The last finished frame (tests read single pixels).
    const Bitmap& frame() const { return finished_; }

private:
    Bitmap target_;
    Bitmap finished_;
};

}  // namespace engine
