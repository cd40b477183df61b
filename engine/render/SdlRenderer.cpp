#include "engine/render/SdlRenderer.h"

#include "engine/sdl/Sdl.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Render};
}  // namespace

namespace engine {

namespace {
inline Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::Open(int w, int h, const std::string& title) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        kLog.Errorf("window: SDL video init failed: %s", SDL_GetError());
        return nullptr;
    }
    SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (!win) {
        kLog.Errorf("window: cannot open a %dx%d window: %s", w, h, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        kLog.Errorf("window: no SDL renderer: %s", SDL_GetError());
        SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_StartTextInput();
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(w, h, win, r));
}

SdlRenderer::SdlRenderer(int w, int h, SDL_Window* win, SDL_Renderer* r)
    : Renderer(w, h), window_(win), sdl_(r) {
    // One white pixel lets solid quads take the same textured path as images, since white times
    // the vertex colour is that colour. With all four bytes equal, the channel order does not
    // matter.
    Uint32 white = 0xffffffff;
    white_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (white_) SDL_UpdateTexture(white_, nullptr, &white, 4);
}

SdlRenderer::~SdlRenderer() {
    // Textures go before the renderer, because destroying an SDL renderer frees its textures and
    // these pointers would then dangle.
    for (auto& [k, c] : cache_) SDL_DestroyTexture(c.tex);
    if (white_) SDL_DestroyTexture(white_);
    SDL_DestroyRenderer(sdl_);
    SDL_DestroyWindow(window_);
    SDL_StopTextInput();
    // Balances the init in Open (SDL counts them), so the video driver unloads with the window.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlRenderer::BeginFrame(Color clear) {
    // Must come before the clear: it resets the clip, which flushes quads left over from outside a
    // frame, and the clear then covers them.
    Renderer::BeginFrame(clear);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawColor(sdl_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b),
                           ToByte(clear.a));
    SDL_RenderClear(sdl_);
}

void SdlRenderer::SetClip(std::optional<IntRect> clip) {
    Flush();  // the batch so far was clipped to the previous rectangle
    Renderer::SetClip(clip);
    if (!clip) {
        SDL_RenderSetClipRect(sdl_, nullptr);
        return;
    }
    // The rectangle given to SDL is already cut to the target; when it is empty, Draw drops quads
    // before they reach SDL.
    IntRect c = EffectiveClip();
    SDL_Rect r{c.x, c.y, c.w, c.h};
    SDL_RenderSetClipRect(sdl_, &r);
}

SDL_Texture* SdlRenderer::Upload(const ImageView& img) {
    // A key seen for the first time gets an entry with a null texture, which falls through both
    // tests below to the upload.
    Cached& c = cache_[img.key];
    if (c.tex && c.version == img.version) {
        c.lastFrame = stats_.frames;
        return c.tex;
    }
    if (c.tex) {
        // Waiting quads still refer to the old texture, so they must be drawn before it is
        // destroyed.
        if (c.tex == batchTexture_) Flush();
        SDL_DestroyTexture(c.tex);
    }
    // RGBA32 is the byte order R, G, B, A whatever the machine, like our images.
    c.tex = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width,
                              img.height);
    if (c.tex) {
        // The last argument is the row length in bytes: rows are tightly packed, with no padding.
        SDL_UpdateTexture(c.tex, nullptr, img.pixels, img.width * 4);
        SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
    }
    // Stored even if creation failed; the null texture alone makes the next Upload of this key try
    // again.
    c.version = img.version;
    c.lastFrame = stats_.frames;
    return c.tex;
}

void SdlRenderer::Draw(const Quad& q) {
    ++stats_.quads;
    if (!QuadIsDrawable(q)) {
        ++stats_.skipped;
        return;
    }
    if (EffectiveClip().empty()) {
        ++stats_.clipped;
        return;
    }
    SDL_Texture* tex = q.image.empty() ? white_ : Upload(q.image);
    if (!tex) return;
    // Quads of one texture and clip go to SDL as one geometry call.
    if (tex != batchTexture_) {
        Flush();
        batchTexture_ = tex;
    }
    SDL_Color col{ToByte(q.color.r), ToByte(q.color.g), ToByte(q.color.b), ToByte(q.color.a)};
    int base = static_cast<int>(batchVertices_.size());
    for (int i = 0; i < 4; ++i) {
        SDL_Vertex v;
        v.position = {q.pos[i].x, q.pos[i].y};
        v.color = col;
        v.tex_coord = {q.uv[i].x, q.uv[i].y};
        batchVertices_.push_back(v);
    }
    for (int i : {0, 1, 2, 0, 2, 3}) batchIndices_.push_back(base + i);
}

void SdlRenderer::Flush() {
    if (batchVertices_.empty()) return;
    SDL_RenderGeometry(sdl_, batchTexture_, batchVertices_.data(),
                       static_cast<int>(batchVertices_.size()), batchIndices_.data(),
                       static_cast<int>(batchIndices_.size()));
    ++stats_.batches;
    // batchTexture_ stays as it is, so further quads of the same texture start a new batch without
    // another change.
    batchVertices_.clear();
    batchIndices_.clear();
}

void SdlRenderer::EndFrame() {
    Flush();
    // The sweep below may destroy this texture, so no pointer to it is kept.
    batchTexture_ = nullptr;
    // A saved frame lasts until the next EndFrame, and a capture request serves one frame.
    haveLastFrame_ = false;
    if (captureNext_) {
        // The back buffer is undefined after presenting: read it first.
        captureNext_ = false;
        lastFrame_ = Bitmap(width_, height_);
        haveLastFrame_ = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32,
                                              lastFrame_.pixels.data(), width_ * 4) == 0;
    }
    SDL_RenderPresent(sdl_);
    // Drop uploads not drawn for a while (labels whose text changed, closed panels).
    for (auto it = cache_.begin(); it != cache_.end();) {
        // A texture last drawn in frame 10 survives frame 130 and is destroyed at the end of frame
        // 131. Drawing that image again later simply uploads it anew.
        if (stats_.frames - it->second.lastFrame > 120) {
            SDL_DestroyTexture(it->second.tex);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SdlRenderer::ReadPixels(Bitmap& out) {
    // After a requested capture this copy is the picture to return, as the back buffer has been
    // presented since.
    if (haveLastFrame_) {
        out = lastFrame_;
        return true;
    }
    out = Bitmap(width_, height_);
    return SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(),
                                width_ * 4) == 0;
}

namespace {
KeyCode KeyOf(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;  // a phone's back button
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_F3:
            return KeyCode::F3;
        default:
            return KeyCode::None;
    }
}
}  // namespace

void SdlRenderer::WindowEvent(uint8_t event, PlatformEvents& out) {
    switch (event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            bool focused = event == SDL_WINDOWEVENT_FOCUS_GAINED;
            // focused_ starts true, so a focus gain right after opening reports nothing, and two
            // losses in a row report one.
            if (focused != focused_) out.app.push_back({AppEvent::Kind::Focus, focused});
            focused_ = focused;
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!minimized_) out.app.push_back({AppEvent::Kind::Pause, true});
            minimized_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            // Showing or maximising a window counts as a resume only if a pause was reported
            // before, so pauses and resumes alternate.
            if (minimized_) out.app.push_back({AppEvent::Kind::Pause, false});
            minimized_ = false;
            break;
        default:
            break;
    }
}

// Appends to the lists and text and sets flags but clears nothing, so pass a fresh PlatformEvents
// for each poll.
void SdlRenderer::PollEvents(PlatformEvents& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                out.quit = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL also turns touches into mouse events marked with this id; the finger cases
                // below report those, so accepting them here would double each touch.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                out.pointers.push_back({e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down
                                                                      : PointerEvent::Kind::Up,
                                        0, Vector2(float(e.button.x), float(e.button.y))});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                out.pointers.push_back(
                    {PointerEvent::Kind::Move, 0, Vector2(float(e.motion.x), float(e.motion.y))});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                auto kind = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                            : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                     : PointerEvent::Kind::Move;
                // Adding 1 keeps id 0 for the mouse: finger 0 becomes 1. SDL gives finger
                // positions as 0..1 fractions of the window, so x 0.5 in an 800-wide window is
                // 400.
                out.pointers.push_back({kind, static_cast<int>(e.tfinger.fingerId % 1000) + 1,
                                        Vector2(e.tfinger.x * width_, e.tfinger.y * height_)});
                break;
            }
            case SDL_WINDOWEVENT:
                WindowEvent(e.window.event, out);
                break;
            // Phones: the application goes to the background and comes back.
            case SDL_APP_WILLENTERBACKGROUND:
                // Sharing minimized_ with the window events means that a minimise and a move to
                // the background together give one Pause.
                WindowEvent(SDL_WINDOWEVENT_MINIMIZED, out);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                WindowEvent(SDL_WINDOWEVENT_RESTORED, out);
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                float notches = e.wheel.preciseY;
                // A flipped wheel reports the opposite sign; negating it keeps positive as away
                // from the user.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                // A purely horizontal scroll has no vertical part and makes no event.
                if (notches == 0) break;
                PointerEvent p{PointerEvent::Kind::Scroll, 0,
                               Vector2(float(e.wheel.mouseX), float(e.wheel.mouseY))};
                p.scroll = notches;
                out.pointers.push_back(p);
                break;
            }
            case SDL_TEXTINPUT:
                // One poll can bring several pieces of text, so they are joined in order.
                out.text += e.text.text;
                break;
            case SDL_KEYDOWN:
                // These keys set a flag and are also listed in keys below: Return gives submit and
                // 13. Repeats of a held key are not filtered, so each one adds another entry.
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                    out.submit = true;
                else if (e.key.keysym.sym == SDLK_BACKSPACE) out.backspace = true;
                if (KeyCode k = KeyOf(e.key.keysym.sym); k != KeyCode::None)
                    out.keys.push_back(static_cast<int>(k));
                break;
            default:
                break;
        }
    }
}

}  // namespace engine
