#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

struct Rgba {
    float r, g, b, a;
};

// Byte to 0..1 without a division per channel.
struct ByteTable {
    float v[256];
    ByteTable() {
        for (int i = 0; i < 256; ++i) v[i] = i / 255.0f;
    }
};
const ByteTable kUnit;

inline Rgba Texel(const ImageView& img, int x, int y) {
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
    return {kUnit.v[p[0]], kUnit.v[p[1]], kUnit.v[p[2]], kUnit.v[p[3]]};
}

// Bilinear with texel centres at half-integers, so a quad drawn at the image's pixel size and
// on the pixel grid reproduces the image exactly.
inline Rgba Sample(const ImageView& img, float u, float v) {
    float fx = u * img.width - 0.5f, fy = v * img.height - 0.5f;
    float x0f = std::floor(fx), y0f = std::floor(fy);
    float tx = fx - x0f, ty = fy - y0f;
    int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    if (tx < 1e-4f && ty < 1e-4f) return Texel(img, x0, y0);
    Rgba a = Texel(img, x0, y0), b = Texel(img, x0 + 1, y0);
    Rgba c = Texel(img, x0, y0 + 1), d = Texel(img, x0 + 1, y0 + 1);
    // Weight colour by alpha so transparent texels do not bleed their colour into edges.
    float wa = (1 - tx) * (1 - ty) * a.a, wb = tx * (1 - ty) * b.a;
    float wc = (1 - tx) * ty * c.a, wd = tx * ty * d.a;
    float alpha = wa + wb + wc + wd;
    if (alpha <= 0) return {0, 0, 0, 0};
    if (a.a == 1 && b.a == 1 && c.a == 1 && d.a == 1)
        return {a.r * wa + b.r * wb + c.r * wc + d.r * wd, a.g * wa + b.g * wb + c.g * wc + d.g * wd,
                a.b * wa + b.b * wb + c.b * wc + d.b * wd, 1};
    return {(a.r * wa + b.r * wb + c.r * wc + d.r * wd) / alpha,
            (a.g * wa + b.g * wb + c.g * wc + d.g * wd) / alpha,
            (a.b * wa + b.b * wb + c.b * wc + d.b * wd) / alpha, alpha};
}

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(int w, int h) : Renderer(w, h), target_(w, h) {}

void SoftwareRenderer::BeginFrame(Color clear) {
    Renderer::BeginFrame(clear);
    if (target_.width != width_ || target_.height != height_ || target_.pixels.empty())
        target_ = Bitmap(width_, height_);
    uint8_t c[4] = {ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a)};
    for (size_t i = 0; i < target_.pixels.size(); i += 4) std::copy(c, c + 4, &target_.pixels[i]);
}

void SoftwareRenderer::Draw(const Quad& q) {
    ++stats_.quads;
    IntRect clip = EffectiveClip();
    if (clip.empty() || q.color.a <= 0) {
        ++stats_.clipped;
        return;
    }
    // Quads are parallelograms (affine images of a rectangle): p = p0 + s*e1 + t*e2.
    Vector2 p0 = q.pos[0], e1 = q.pos[1] - q.pos[0], e2 = q.pos[3] - q.pos[0];
    float det = e1.x * e2.y - e1.y * e2.x;
    if (std::fabs(det) < 1e-6f) return;
    float minX = p0.x, maxX = p0.x, minY = p0.y, maxY = p0.y;
    for (const Vector2& p : q.pos) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    int x0 = std::max(clip.x, static_cast<int>(std::floor(minX)));
    int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(maxX)));
    int y0 = std::max(clip.y, static_cast<int>(std::floor(minY)));
    int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(maxY)));
    if (x0 >= x1 || y0 >= y1) {
        ++stats_.clipped;
        return;
    }
    // Inverse of [e1 e2]: (s, t) of a point relative to p0.
    float is_x = e2.y / det, is_y = -e2.x / det, it_x = -e1.y / det, it_y = e1.x / det;
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    bool solid = q.image.empty();
    Color tint = q.color;
    for (int y = y0; y < y1; ++y) {
        float dy = y + 0.5f - p0.y;
        uint8_t* row = target_.at(0, y);
        for (int x = x0; x < x1; ++x) {
            float dx = x + 0.5f - p0.x;
            float s = dx * is_x + dy * is_y, t = dx * it_x + dy * it_y;
            // Half-open on both axes: quads that share an edge never both paint it.
            if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
            Rgba src{1, 1, 1, 1};
            if (!solid) {
                Vector2 uv = q.uv[0] + duv_s * s + duv_t * t;
                src = Sample(q.image, uv.x, uv.y);
            }
            float a = src.a * tint.a;
            if (a <= 0) continue;
            uint8_t* d = row + static_cast<size_t>(x) * 4;
            float sr = src.r * tint.r, sg = src.g * tint.g, sb = src.b * tint.b;
            if (d[3] == 255) {
                // Opaque target (the usual case): plain "over", alpha stays 1.
                float k = 1 - a;
                d[0] = ToByte(sr * a + kUnit.v[d[0]] * k);
                d[1] = ToByte(sg * a + kUnit.v[d[1]] * k);
                d[2] = ToByte(sb * a + kUnit.v[d[2]] * k);
                continue;
            }
            float dr = kUnit.v[d[0]], dg = kUnit.v[d[1]], db = kUnit.v[d[2]], da = kUnit.v[d[3]];
            float oa = a + da * (1 - a);
            float k = oa > 0 ? 1 / oa : 0;
            d[0] = ToByte((sr * a + dr * da * (1 - a)) * k);
            d[1] = ToByte((sg * a + dg * da * (1 - a)) * k);
            d[2] = ToByte((sb * a + db * da * (1 - a)) * k);
            d[3] = ToByte(oa);
        }
    }
}

void SoftwareRenderer::EndFrame() { std::swap(finished_, target_); }

bool SoftwareRenderer::ReadPixels(Bitmap& out) {
    out = !finished_.pixels.empty() ? finished_ : target_;
    return true;
}

}  // namespace engine
