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

constexpr int kBandRows = 16;

inline Rgba Texel(const ImageView& img, int x, int y) {
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
    return {kUnit.v[p[0]], kUnit.v[p[1]], kUnit.v[p[2]], kUnit.v[p[3]]};
}

// One axis of a bilinear sample: the texel to the left of (or above) the sample point and the
// weight of the next one. Texel centres sit at half-integers, so a quad drawn at the image's
// pixel size and on the pixel grid reproduces the image exactly.
struct Tap {
    int i;
    float t;
};
inline Tap TapAt(float uv, int size) {
    float f = uv * size - 0.5f;
    float f0 = std::floor(f);
    return {static_cast<int>(f0), f - f0};
}

inline Rgba Sample(const ImageView& img, Tap x, Tap y) {
    float tx = x.t, ty = y.t;
    if (tx < 1e-4f && ty < 1e-4f) return Texel(img, x.i, y.i);
    Rgba a = Texel(img, x.i, y.i), b = Texel(img, x.i + 1, y.i);
    Rgba c = Texel(img, x.i, y.i + 1), d = Texel(img, x.i + 1, y.i + 1);
    // Weight colour by alpha so transparent texels do not bleed their colour into edges.
    float wa = (1 - tx) * (1 - ty) * a.a, wb = tx * (1 - ty) * b.a;
    float wc = (1 - tx) * ty * c.a, wd = tx * ty * d.a;
    float alpha = wa + wb + wc + wd;
    if (alpha <= 0) return {0, 0, 0, 0};
    if (a.a == 1 && b.a == 1 && c.a == 1 && d.a == 1)
        return {a.r * wa + b.r * wb + c.r * wc + d.r * wd,
                a.g * wa + b.g * wb + c.g * wc + d.g * wd,
                a.b * wa + b.b * wb + c.b * wc + d.b * wd, 1};
    return {(a.r * wa + b.r * wb + c.r * wc + d.r * wd) / alpha,
            (a.g * wa + b.g * wb + c.g * wc + d.g * wd) / alpha,
            (a.b * wa + b.b * wb + c.b * wc + d.b * wd) / alpha, alpha};
}

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

inline void Blend(uint8_t* d, Rgba src, const Color& tint, float fade = 1) {
    float a = src.a * tint.a * fade;
    if (a <= 0) return;
    float sr = src.r * tint.r, sg = src.g * tint.g, sb = src.b * tint.b;
    if (d[3] == 255) {
        // Opaque target (the usual case): plain "over", alpha stays 1.
        float k = 1 - a;
        d[0] = ToByte(sr * a + kUnit.v[d[0]] * k);
        d[1] = ToByte(sg * a + kUnit.v[d[1]] * k);
        d[2] = ToByte(sb * a + kUnit.v[d[2]] * k);
        return;
    }
    float dr = kUnit.v[d[0]], dg = kUnit.v[d[1]], db = kUnit.v[d[2]], da = kUnit.v[d[3]];
    float oa = a + da * (1 - a);
    float k = oa > 0 ? 1 / oa : 0;
    d[0] = ToByte((sr * a + dr * da * (1 - a)) * k);
    d[1] = ToByte((sg * a + dg * da * (1 - a)) * k);
    d[2] = ToByte((sb * a + db * da * (1 - a)) * k);
    d[3] = ToByte(oa);
}

// Per-column sampling state of an axis-aligned quad.
struct Column {
    bool inside;
    Tap tap;
    float fade;
};

// How much of a pixel's alpha a soft clip keeps along one axis: 0 at the edge, 1 once `soft`
// pixels inside it.
inline float EdgeFade(int p, int lo, int size, float soft) {
    if (soft <= 0) return 1;
    float c = p + 0.5f;
    float d = std::min(c - lo, lo + size - c);
    return std::clamp(d / soft, 0.0f, 1.0f);
}

void RasteriseGeneral(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1) {
    const Quad& q = j.quad;
    Vector2 p0 = q.pos[0];
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    bool solid = q.image.empty();
    for (int y = y0; y < y1; ++y) {
        float dy = y + 0.5f - p0.y;
        uint8_t* row = target.at(0, y);
        for (int x = j.x0; x < j.x1; ++x) {
            float dx = x + 0.5f - p0.x;
            float s = dx * j.isx + dy * j.isy, t = dx * j.itx + dy * j.ity;
            // Half-open on both axes: quads that share an edge never both paint it.
            if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
            Rgba src{1, 1, 1, 1};
            if (!solid) {
                Vector2 uv = q.uv[0] + duv_s * s + duv_t * t;
                src = Sample(q.image, TapAt(uv.x, q.image.width), TapAt(uv.y, q.image.height));
            }
            float fade = std::min(EdgeFade(x, j.soft.x, j.soft.w, j.softX),
                                  EdgeFade(y, j.soft.y, j.soft.h, j.softY));
            Blend(row + static_cast<size_t>(x) * 4, src, q.color, fade);
        }
    }
}

// One triangle of a quad that is not a parallelogram: texture coordinates interpolated by
// barycentric weights. The edge c-a is the quad's diagonal 0-2: its pixels belong to the
// triangle that owns it only, so the two halves never both paint one.
void RasteriseTriangle(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1, int a, int b,
                       int c, bool ownsDiagonal) {
    const Quad& q = j.quad;
    Vector2 A = q.pos[a], B = q.pos[b], C = q.pos[c];
    float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    if (std::fabs(area) < 1e-6f) return;
    float minX = std::min({A.x, B.x, C.x}), maxX = std::max({A.x, B.x, C.x});
    float minY = std::min({A.y, B.y, C.y}), maxY = std::max({A.y, B.y, C.y});
    int x0 = std::max(j.x0, static_cast<int>(std::floor(minX)));
    int x1 = std::min(j.x1, static_cast<int>(std::ceil(maxX)));
    y0 = std::max(y0, static_cast<int>(std::floor(minY)));
    y1 = std::min(y1, static_cast<int>(std::ceil(maxY)));
    bool solid = q.image.empty();
    float inv = 1 / area;
    for (int y = y0; y < y1; ++y) {
        float py = y + 0.5f;
        uint8_t* row = target.at(0, y);
        for (int x = x0; x < x1; ++x) {
            float px = x + 0.5f;
            // Weights of A, B, C (edge functions over the area); the edge C-A is the diagonal.
            float wa = ((B.x - px) * (C.y - py) - (B.y - py) * (C.x - px)) * inv;
            float wb = ((C.x - px) * (A.y - py) - (C.y - py) * (A.x - px)) * inv;
            float wc = 1 - wa - wb;
            if (wa < 0 || wc < 0 || (ownsDiagonal ? wb < 0 : wb <= 0)) continue;
            Rgba src{1, 1, 1, 1};
            if (!solid) {
                Vector2 uv = q.uv[a] * wa + q.uv[b] * wb + q.uv[c] * wc;
                src = Sample(q.image, TapAt(uv.x, q.image.width), TapAt(uv.y, q.image.height));
            }
            float fade = std::min(EdgeFade(x, j.soft.x, j.soft.w, j.softX),
                                  EdgeFade(y, j.soft.y, j.soft.h, j.softY));
            Blend(row + static_cast<size_t>(x) * 4, src, q.color, fade);
        }
    }
}

// The same expressions as the general path, where the other axis's term is an exact zero, so
// both paths paint the same bytes; only they are evaluated once per column and once per row.
void RasteriseAligned(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1) {
    thread_local std::vector<Column> cols;
    const Quad& q = j.quad;
    Vector2 p0 = q.pos[0];
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    bool solid = q.image.empty();
    const float zero = 0;
    cols.resize(static_cast<size_t>(j.x1 - j.x0));
    for (int x = j.x0; x < j.x1; ++x) {
        float dx = x + 0.5f - p0.x;
        float s = dx * j.isx + zero;
        Column& c = cols[static_cast<size_t>(x - j.x0)];
        c.inside = !(s < 0 || s >= 1);
        c.fade = EdgeFade(x, j.soft.x, j.soft.w, j.softX);
        if (c.inside && !solid)
            c.tap = TapAt(q.uv[0].x + duv_s.x * s + duv_t.x * zero, q.image.width);
    }
    for (int y = y0; y < y1; ++y) {
        float dy = y + 0.5f - p0.y;
        float t = zero + dy * j.ity;
        if (t < 0 || t >= 1) continue;
        uint8_t* row = target.at(0, y);
        float rowFade = EdgeFade(y, j.soft.y, j.soft.h, j.softY);
        if (solid) {
            for (int x = j.x0; x < j.x1; ++x) {
                const Column& c = cols[static_cast<size_t>(x - j.x0)];
                if (c.inside)
                    Blend(row + static_cast<size_t>(x) * 4, {1, 1, 1, 1}, q.color,
                          std::min(c.fade, rowFade));
            }
            continue;
        }
        Tap ty = TapAt(q.uv[0].y + duv_s.y * zero + duv_t.y * t, q.image.height);
        for (int x = j.x0; x < j.x1; ++x) {
            const Column& c = cols[static_cast<size_t>(x - j.x0)];
            if (c.inside)
                Blend(row + static_cast<size_t>(x) * 4, Sample(q.image, c.tap, ty), q.color,
                      std::min(c.fade, rowFade));
        }
    }
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(int w, int h, int threads) : Renderer(w, h), target_(w, h) {
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

SoftwareRenderer::~SoftwareRenderer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void SoftwareRenderer::BeginFrame(Color clear) {
    Renderer::BeginFrame(clear);
    jobs_.clear();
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
    Vector2 miss = q.pos[2] - (q.pos[1] + e2);
    bool triangles = std::fabs(miss.x) > 1e-3f || std::fabs(miss.y) > 1e-3f;
    if (!triangles && std::fabs(det) < 1e-6f) return;
    float minX = p0.x, maxX = p0.x, minY = p0.y, maxY = p0.y;
    for (const Vector2& p : q.pos) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    Job j;
    j.x0 = std::max(clip.x, static_cast<int>(std::floor(minX)));
    j.x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(maxX)));
    j.y0 = std::max(clip.y, static_cast<int>(std::floor(minY)));
    j.y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(maxY)));
    if (j.x0 >= j.x1 || j.y0 >= j.y1) {
        ++stats_.clipped;
        return;
    }
    j.triangles = triangles;
    if (triangles) det = 1;  // unused
    // Inverse of [e1 e2]: (s, t) of a point relative to p0.
    j.isx = e2.y / det, j.isy = -e2.x / det, j.itx = -e1.y / det, j.ity = e1.x / det;
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    j.axisAligned = alignedPath && e1.y == 0 && e2.x == 0 && duv_s.y == 0 && duv_t.x == 0;
    j.soft = clip_ ? *clip_ : IntRect{0, 0, width_, height_};
    j.softX = clip_ ? clipSoftness_.x : 0;
    j.softY = clip_ ? clipSoftness_.y : 0;
    j.quad = q;
    jobs_.push_back(j);
}

void SoftwareRenderer::RasteriseBand(int y0, int y1) {
    for (const Job& j : jobs_) {
        int a = std::max(y0, j.y0), b = std::min(y1, j.y1);
        if (a >= b) continue;
        if (j.triangles) {
            RasteriseTriangle(target_, j, a, b, 0, 1, 2, true);
            RasteriseTriangle(target_, j, a, b, 0, 3, 2, false);
        } else if (j.axisAligned) {
            RasteriseAligned(target_, j, a, b);
        } else {
            RasteriseGeneral(target_, j, a, b);
        }
    }
}

// Bands are handed out one at a time, so a thread that finishes early takes the next one;
// which thread paints a band never changes what it paints.
void SoftwareRenderer::TakeBands() {
    int bands = (height_ + kBandRows - 1) / kBandRows;
    for (int b; (b = nextBand_.fetch_add(1)) < bands;)
        RasteriseBand(b * kBandRows, std::min(height_, (b + 1) * kBandRows));
}

void SoftwareRenderer::RunBands() {
    nextBand_ = 0;
    if (workers_.empty()) {
        TakeBands();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        pending_ = static_cast<int>(workers_.size());
    }
    wake_.notify_all();
    TakeBands();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void SoftwareRenderer::WorkerLoop() {
    long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        TakeBands();
        {
            std::lock_guard lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

void SoftwareRenderer::Flush() {
    if (jobs_.empty()) return;
    RunBands();
    jobs_.clear();
}

void SoftwareRenderer::EndFrame() {
    Flush();
    std::swap(finished_, target_);
}

bool SoftwareRenderer::ReadPixels(Bitmap& out) {
    Flush();
    out = !finished_.pixels.empty() ? finished_ : target_;
    return true;
}

}  // namespace engine
