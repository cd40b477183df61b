/*
 * Queues text labels and draws them later in one pass, turning a text into a bitmap when it is
 * first needed. Label stores the request with the tint of that moment; Flush renders or reuses the
 * bitmap, submits it as a clipped quad and then ages the bitmap cache. The queue and the cache are
 * static data shared by every caller, with no locking.
 */
#include "engine/render/GUI.h"

#include <cmath>
#include <map>
#include <tuple>

#include "engine/render/Renderer.h"

namespace engine {

namespace {
// Rasterised labels by content, kept while they are drawn each frame (the FPS counter changes
// twice a second, so its bitmap is rebuilt twice a second, not every frame).
struct CacheKey {
    std::string text;
    int size;
    uint32_t rgba;
    int width;
    int align;
    // The map orders its keys by this member-by-member comparison, so anything else that changes
    // the rendered pixels must become a member too.
    auto operator<=>(const CacheKey&) const = default;
};
struct Cached {
    Bitmap bitmap;
    long lastUse = 0;
};
std::map<CacheKey, Cached>& Cache() {
    static std::map<CacheKey, Cached> c;
    return c;
}
long flushes = 0;
}  // namespace

void GUI::Label(const Rect& position, const std::string& text, const GUIStyle& style) {
    if (text.empty()) return;
    pending_.push_back({position, text, style, color});
}

void GUI::Flush(Renderer* r) {
    ++flushes;
    if (r) {
        for (const Entry& e : pending_) {
            Color c = e.style.textColor * e.tint;
            Color32 c32 = Color32::From(c);
            int wrap = e.style.wordWrap ? static_cast<int>(e.rect.width) : 0;
            // Colour is part of the key because it is baked into the bitmap; opaque red packs as
            // 0xff0000ff.
            CacheKey key{
                e.text, e.style.fontSize,
                uint32_t(c32.r) << 24 | uint32_t(c32.g) << 16 | uint32_t(c32.b) << 8 | c32.a, wrap,
                static_cast<int>(e.style.alignment)};
            Cached& slot = Cache()[key];
            if (slot.bitmap.pixels.empty()) {
                TextLayoutOptions opt;
                opt.pixelSize = e.style.fontSize;
                opt.maxWidth = wrap;
                opt.align = e.style.alignment;
                slot.bitmap = TextRenderer::Get().Render(FontSource{}, {{e.text, c}}, opt);
            }
            slot.lastUse = flushes;
            const Bitmap& b = slot.bitmap;
            if (b.pixels.empty()) continue;
            float x = e.rect.x, y = e.rect.y;
            // Floored so that the shift is in whole pixels: a 33-wide bitmap in a 100-wide
            // rectangle moves by 33, not 33.5.
            if (e.style.alignment == TextAlign::Center)
                x += std::floor((e.rect.width - b.width) / 2);
            if (e.style.alignment == TextAlign::Right) x += e.rect.width - b.width;
            r->SetClip(
                IntRect{int(e.rect.x), int(e.rect.y), int(e.rect.width), int(e.rect.height)});
            Quad q;
            q.pos[0] = {x, y};
            q.pos[1] = {x + b.width, y};
            q.pos[2] = {x + b.width, y + b.height};
            q.pos[3] = {x, y + b.height};
            q.image = b.view();
            r->Draw(q);
        }
        r->Flush();  // the cache below may drop bitmaps the recorded quads point at
        r->SetClip(std::nullopt);
    }
    pending_.clear();
    // A label last drawn in flush 10 survives flush 70 and is erased in flush 71; flushes without
    // a renderer count too.
    for (auto it = Cache().begin(); it != Cache().end();)
        it = flushes - it->second.lastUse > 60 ? Cache().erase(it) : std::next(it);
}

}  // namespace engine
