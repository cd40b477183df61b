#pragma once
// The one drawing interface. Coordinates are pixels, origin at the top-left of the target, y
// down. Everything is a textured quad (four corners, so rotation and mirroring are free) tinted
// by a colour, optionally clipped to an axis-aligned rectangle. Back-ends: an SDL2 window, an
// offscreen software target that writes PNG screenshots, and a null one that only counts.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace engine {

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const IntRect&) const = default;
    bool empty() const { return w <= 0 || h <= 0; }
    IntRect Intersect(const IntRect& o) const;
};

struct Quad {
    // Corners in order: top-left, top-right, bottom-right, bottom-left of the source image.
    Vector2 pos[4];
    // Texture coordinates (0..1, v down) of the same corners.
    Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ImageView image;  // empty: a solid quad in `color`
    Color color = Color::white();

    // An axis-aligned rectangle, x and y its top-left corner.
    static Quad Rect(float x, float y, float w, float h, Color c = Color::white()) {
        Quad q;
        q.pos[0] = {x, y};
        q.pos[1] = {x + w, y};
        q.pos[2] = {x + w, y + h};
        q.pos[3] = {x, y + h};
        q.color = c;
        return q;
    }
};

// Corners farther than this from the target, in pixels, are no geometry a screen can show:
// floats there no longer hold whole pixels (placements of 1e38 or infinities come from content).
inline constexpr float kMaxQuadCoordinate = 16777216.0f;  // 2^24
// Whether every corner, texture coordinate and colour channel of `q` is a finite number and the
// corners lie within kMaxQuadCoordinate: back-ends skip (and count) any other quad.
bool QuadIsDrawable(const Quad& q);

// A pointer event as a back-end reports it (pixels, origin top-left). Scroll is the mouse
// wheel at `position`, `scroll` notches (positive: away from the user).
struct PointerEvent {
    enum class Kind { Down, Move, Up, Scroll };
    Kind kind = Kind::Move;
    int pointerId = 0;  // 0: mouse; touches: finger index + 1
    Vector2 position;
    float scroll = 0;
};

// Keys the toolkit reports to the selected object (UIEventListener.onKey), by the engine's key
// numbers; a phone's back button is Escape.
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    F3 = 284,
};

// A change of the application's state as the window reports it: focus gained or lost, minimised
// (paused) or restored. Only changes are reported, in the order they happened.
struct AppEvent {
    enum class Kind { Focus, Pause };
    Kind kind = Kind::Focus;
    bool on = true;  // focused / paused
    constexpr bool operator==(const AppEvent&) const = default;
};

// What a back-end reports besides pointers: typed text, key presses the toolkit cares about.
struct PlatformEvents {
    std::vector<PointerEvent> pointers;
    std::vector<AppEvent> app;
    std::string text;     // UTF-8 typed since the last poll
    bool submit = false;  // Return pressed
    bool backspace = false;
    std::vector<int> keys;  // KeyCode values of the keys pressed
    bool quit = false;      // the window was closed
};

enum class RenderBackend { Window, Offscreen, Null };
const char* BackendName(RenderBackend b);

struct RenderStats {
    long frames = 0;
    long quads = 0;    // submitted in the last frame
    long clipped = 0;  // quads dropped entirely by clipping in the last frame
    long skipped = 0;  // quads dropped in the last frame for non-finite or far-off geometry
    long batches = 0;  // geometry calls a window back-end made in the last frame (offscreen:
                       // the runs of quads of one image, which a window would batch)
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual RenderBackend backend() const = 0;
    int width() const { return width_; }
    int height() const { return height_; }

    virtual void BeginFrame(Color clear);
    // Later quads are clipped to `clip` (nullopt: the whole target). Setting a clip clears its
    // softness.
    virtual void SetClip(std::optional<IntRect> clip);
    // Later quads fade out over this many pixels inside the clip's edges (x for the left and right
    // edges, y for the top and bottom). Back-ends that cannot fade clip hard.
    void SetClipSoftness(Vector2 pixels) {
        clipSoftness_ = {std::max(0.0f, pixels.x), std::max(0.0f, pixels.y)};
    }
    // Quads may be drawn later, at the latest by Flush() or EndFrame(): the pixels an image view
    // points at must stay valid until then.
    virtual void Draw(const Quad& q) = 0;
    virtual void Flush() {}
    virtual void EndFrame() {}
    // The last finished frame as pixels; false when the back-end keeps none (null). A window
    // keeps the pixels of a frame only when asked before that frame ends.
    virtual bool ReadPixels(Bitmap& out) { return false; }
    virtual void RequestCapture() {}
    [[nodiscard]] bool SaveScreenshot(const std::string& path);
    // Platform events since the last call (only the window back-end has any).
    virtual void PollEvents(PlatformEvents& out) {}

    const RenderStats& stats() const { return stats_; }

protected:
    Renderer(int w, int h) : width_(w), height_(h) {}
    // The current clip intersected with the target; empty when nothing can show.
    const IntRect& EffectiveClip() const { return effectiveClip_; }
    int width_;
    int height_;
    std::optional<IntRect> clip_;
    Vector2 clipSoftness_{};
    IntRect effectiveClip_{0, 0, width_, height_};
    RenderStats stats_;
};

// Makes a back-end; nullptr (with a log line) if the window cannot be opened.
std::unique_ptr<Renderer> CreateRenderer(RenderBackend backend, int width, int height,
                                         const std::string& title = "shell");

}  // namespace engine
