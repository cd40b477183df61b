#pragma once
// Draws nothing; counts what it was given (headless runs and layout benchmarks).

#include "engine/render/Renderer.h"

namespace engine {

class NullRenderer : public Renderer {
public:
    NullRenderer(int w, int h) : Renderer(w, h) {}
    RenderBackend backend() const override { return RenderBackend::Null; }
    void Draw(const Quad&) override {
        if (EffectiveClip().empty()) ++stats_.clipped;
        ++stats_.quads;
    }
};

}  // namespace engine
