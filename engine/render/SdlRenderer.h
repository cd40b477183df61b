#pragma once
// A desktop window through SDL2's accelerated renderer. Images are uploaded once per
// (key, version) and kept while they are drawn; pointer and text events come from SDL's queue.

#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

class SdlRenderer : public Renderer {
public:
    static std::unique_ptr<SdlRenderer> Open(int w, int h, const std::string& title);
    ~SdlRenderer() override;
    RenderBackend backend() const override { return RenderBackend::Window; }
    void BeginFrame(Color clear) override;
    void SetClip(std::optional<IntRect> clip) override;
    void Draw(const Quad& q) override;
    void Flush() override;
    void EndFrame() override;
    bool ReadPixels(Bitmap& out) override;
    void RequestCapture() override { captureNext_ = true; }
    void PollEvents(PlatformEvents& out) override;

private:
    SdlRenderer(int w, int h, SDL_Window* win, SDL_Renderer* r);
    SDL_Texture* Upload(const ImageView& img);
    void WindowEvent(uint8_t event, PlatformEvents& out);
    struct Cached {
        SDL_Texture* tex = nullptr;
        uint32_t version = 0;
        long lastFrame = 0;
    };
    SDL_Window* window_;
    SDL_Renderer* sdl_;
    std::unordered_map<uint64_t, Cached> cache_;
    SDL_Texture* white_ = nullptr;
    // Quads waiting to go to SDL: all of batchTexture_ under the current clip.
    std::vector<SDL_Vertex> batchVertices_;
    std::vector<int> batchIndices_;
    SDL_Texture* batchTexture_ = nullptr;
    Bitmap lastFrame_;
    bool haveLastFrame_ = false;
    bool captureNext_ = false;
    // What was last reported, so repeated window events make no repeated steps.
    bool focused_ = true;
    bool minimized_ = false;
};

}  // namespace engine
