#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Four float lanes: one pixel's r, g, b, a. GCC vector extensions, so each operation is one SSE
// instruction on x86-64 and plain scalar code elsewhere. Colours are premultiplied by alpha from
// the texel fetch on: bilinear filtering then needs no division, and blending is src + dst * (1 -
// alpha) on an opaque target.
typedef float F4 __attribute__((vector_size(16)));

constexpr float kInv255 = 1.0f / 255.0f;
constexpr int kBandRows = 16;

inline F4 Splat(float v) { return F4{v, v, v, v}; }

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A texel as 0..1 floats.
inline F4 LoadUnit(const uint8_t* p) {
#if defined(__SSE2__)
    int bits;
    std::memcpy(&bits, p, 4);
    __m128i z = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z);
    return reinterpret_cast<F4>(_mm_cvtepi32_ps(v)) * Splat(kInv255);
#else
    return F4{float(p[0]), float(p[1]), float(p[2]), float(p[3])} * Splat(kInv255);
#endif
}

// A pixel's bytes as 0..255 floats.
inline F4 LoadBytes(const uint8_t* p) {
#if defined(__SSE2__)
    int bits;
    std::memcpy(&bits, p, 4);
    __m128i z = _mm_setzero_si128();
    return reinterpret_cast<F4>(
        _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z)));
#else
    return F4{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

// Rounds 0..255 lanes to bytes, clamped: the packs saturate at 0 and 255, so only values too
// large for the integer conversion need limiting first. `alphaOr` is or-ed into the alpha byte.
inline void StoreBytes(uint8_t* d, F4 v, uint32_t alphaOr = 0) {
#if defined(__SSE2__)
    __m128 f = _mm_min_ps(reinterpret_cast<__m128>(v), _mm_set1_ps(1e6f));
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
    bits |= alphaOr;
    std::memcpy(d, &bits, 4);
#else
    for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::clamp(v[c], 0.0f, 255.0f) + 0.5f);
    if (alphaOr) d[3] = 255;
#endif
}

// A texel premultiplied by its alpha.
inline F4 Premultiplied(const uint8_t* p) {
    F4 c = LoadUnit(p);
    return c * F4{c[3], c[3], c[3], 1.0f};
}

inline F4 Lerp(F4 a, F4 b, float t) { return a + (b - a) * Splat(t); }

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

// The two texel rows (or columns) a tap reads, clamped to the image.
inline int Clamp(int i, int size) { return std::clamp(i, 0, size - 1); }

// Vertical step of the bilinear sample: texel column k between the rows r0 and r1. Both paths
// filter vertically first, then horizontally, with these very operations, so they agree.
inline F4 Vertical(const uint8_t* r0, const uint8_t* r1, int k, float ty) {
    return Lerp(Premultiplied(r0 + static_cast<size_t>(k) * 4),
                Premultiplied(r1 + static_cast<size_t>(k) * 4), ty);
}

inline F4 Sample(const ImageView& img, Tap x, Tap y) {
    const uint8_t* r0 = img.pixels + static_cast<size_t>(Clamp(y.i, img.height)) * img.width * 4;
    const uint8_t* r1 =
        img.pixels + static_cast<size_t>(Clamp(y.i + 1, img.height)) * img.width * 4;
    return Lerp(Vertical(r0, r1, Clamp(x.i, img.width), y.t),
                Vertical(r0, r1, Clamp(x.i + 1, img.width), y.t), x.t);
}

// The tint premultiplied by its alpha, colour lanes scaled to 0..255: a premultiplied sample
// times it is the colour to blend (colour in 0..255, alpha in 0..1).
inline F4 TintOf(const Color& c) {
    return F4{c.r * c.a * 255.0f, c.g * c.a * 255.0f, c.b * c.a * 255.0f, c.a};
}

// The alpha byte of a pixel loaded as a 32-bit word.
inline uint32_t AlphaBits() {
    const uint8_t b[4] = {0, 0, 0, 255};
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}
const uint32_t kAlphaBits = AlphaBits();

// "Over" of a premultiplied source onto the straight-alpha target. `Opaque`: every target pixel
// is known to be opaque (an opaque clear colour), so alpha stays 255 and no test is needed. On an
// opaque pixel a transparent source leaves the bytes as they were, so it needs no test either.
template <bool Opaque>
inline void Blend(uint8_t* d, F4 src) {
    float a = src[3];
    if (Opaque || d[3] == 255) {
        StoreBytes(d, src + LoadBytes(d) * Splat(1 - a), kAlphaBits);
        return;
    }
    if (a <= 0) return;
    float da = d[3] * kInv255;
    float oa = a + da * (1 - a);
    float k = oa > 0 ? 1 / oa : 0;
    F4 out = (src + LoadBytes(d) * Splat(da * (1 - a))) * Splat(k);
    out[3] = oa * 255.0f;
    StoreBytes(d, out);
}

// Per-column sampling state of an axis-aligned quad: the two texel columns it reads (as indices
// into the row of vertically filtered texels) and the weight of the second.
struct Column {
    bool inside;
    int k0, k1;
    float t;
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

template <bool Opaque>
void RasteriseGeneral(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1) {
    const Quad& q = j.quad;
    Vector2 p0 = q.pos[0];
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    bool solid = q.image.empty();
    F4 tint = TintOf(q.color);
    for (int y = y0; y < y1; ++y) {
        float dy = y + 0.5f - p0.y;
        uint8_t* row = target.at(0, y);
        for (int x = j.x0; x < j.x1; ++x) {
            float dx = x + 0.5f - p0.x;
            float s = dx * j.isx + dy * j.isy, t = dx * j.itx + dy * j.ity;
            // Half-open on both axes: quads that share an edge never both paint it.
            if (s < 0 || s >= 1 || t < 0 || t >= 1) continue;
            F4 src = Splat(1);
            if (!solid) {
                Vector2 uv = q.uv[0] + duv_s * s + duv_t * t;
                src = Sample(q.image, TapAt(uv.x, q.image.width), TapAt(uv.y, q.image.height));
            }
            float fade = std::min(EdgeFade(x, j.soft.x, j.soft.w, j.softX),
                                  EdgeFade(y, j.soft.y, j.soft.h, j.softY));
            Blend<Opaque>(row + static_cast<size_t>(x) * 4, src * (tint * Splat(fade)));
        }
    }
}

// One triangle of a quad that is not a parallelogram: texture coordinates interpolated by
// barycentric weights. The edge c-a is the quad's diagonal 0-2: its pixels belong to the
// triangle that owns it only, so the two halves never both paint one.
template <bool Opaque>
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
    F4 tint = TintOf(q.color);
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
            F4 src = Splat(1);
            if (!solid) {
                Vector2 uv = q.uv[a] * wa + q.uv[b] * wb + q.uv[c] * wc;
                src = Sample(q.image, TapAt(uv.x, q.image.width), TapAt(uv.y, q.image.height));
            }
            float fade = std::min(EdgeFade(x, j.soft.x, j.soft.w, j.softX),
                                  EdgeFade(y, j.soft.y, j.soft.h, j.softY));
            Blend<Opaque>(row + static_cast<size_t>(x) * 4, src * (tint * Splat(fade)));
        }
    }
}

// The same expressions as the general path, where the other axis's term is an exact zero, so
// both paths paint the same bytes; only they are evaluated once per column and once per row, and
// the vertical filter step once per texel column of a row instead of once per pixel.
template <bool Opaque>
void RasteriseAligned(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1) {
    thread_local std::vector<Column> cols;
    thread_local std::vector<F4> filtered;
    const Quad& q = j.quad;
    const ImageView& img = q.image;
    Vector2 p0 = q.pos[0];
    Vector2 duv_s = q.uv[1] - q.uv[0], duv_t = q.uv[3] - q.uv[0];
    bool solid = img.empty();
    bool fades = j.softX > 0 || j.softY > 0;
    F4 tint = TintOf(q.color);
    const float zero = 0;
    cols.resize(static_cast<size_t>(j.x1 - j.x0));
    // Texel columns [lo, hi] the quad reads, so each row filters only those.
    int lo = 1 << 30, hi = -1;
    // Columns inside the quad: s grows (or falls) steadily with x, so they are one run.
    int first = j.x1, last = j.x0;
    for (int x = j.x0; x < j.x1; ++x) {
        float dx = x + 0.5f - p0.x;
        float s = dx * j.isx + zero;
        Column& c = cols[static_cast<size_t>(x - j.x0)];
        c.inside = !(s < 0 || s >= 1);
        c.fade = EdgeFade(x, j.soft.x, j.soft.w, j.softX);
        if (!c.inside) continue;
        first = std::min(first, x), last = std::max(last, x + 1);
        if (solid) continue;
        Tap tap = TapAt(q.uv[0].x + duv_s.x * s + duv_t.x * zero, img.width);
        c.k0 = Clamp(tap.i, img.width), c.k1 = Clamp(tap.i + 1, img.width), c.t = tap.t;
        lo = std::min({lo, c.k0, c.k1}), hi = std::max({hi, c.k0, c.k1});
    }
    if (first >= last) return;
    thread_local std::vector<F4> prem0, prem1;
    int rowOf0 = -1, rowOf1 = -1;
    // The same operations as Vertical(), split at the premultiplication.
    auto premultiply = [&](std::vector<F4>& out, int r) {
        const uint8_t* p = img.pixels + (static_cast<size_t>(r) * img.width + lo) * 4;
        for (size_t k = 0; k < out.size(); ++k, p += 4) out[k] = Premultiplied(p);
    };
    if (!solid) {
        filtered.resize(static_cast<size_t>(hi - lo + 1));
        prem0.resize(filtered.size());
        prem1.resize(filtered.size());
        for (int x = first; x < last; ++x) {
            Column& c = cols[static_cast<size_t>(x - j.x0)];
            if (c.inside) c.k0 -= lo, c.k1 -= lo;
        }
    }
    for (int y = y0; y < y1; ++y) {
        float dy = y + 0.5f - p0.y;
        float t = zero + dy * j.ity;
        if (t < 0 || t >= 1) continue;
        uint8_t* row = target.at(0, y);
        float rowFade = EdgeFade(y, j.soft.y, j.soft.h, j.softY);
        if (solid) {
            F4 src = Splat(1);
            if (!fades) {
                F4 c = src * (tint * Splat(1));
                for (int x = first; x < last; ++x)
                    Blend<Opaque>(row + static_cast<size_t>(x) * 4, c);
                continue;
            }
            for (int x = first; x < last; ++x)
                Blend<Opaque>(row + static_cast<size_t>(x) * 4,
                              src * (tint * Splat(std::min(cols[static_cast<size_t>(x - j.x0)].fade,
                                                           rowFade))));
            continue;
        }
        Tap ty = TapAt(q.uv[0].y + duv_s.y * zero + duv_t.y * t, img.height);
        // Magnified quads read each texel row for several pixel rows: its premultiplied texels
        // are kept while it is one of the two rows read.
        int i0 = Clamp(ty.i, img.height), i1 = Clamp(ty.i + 1, img.height);
        if (i0 != rowOf0) {
            if (i0 == rowOf1) {
                std::swap(prem0, prem1);
                std::swap(rowOf0, rowOf1);
            } else {
                premultiply(prem0, i0);
                rowOf0 = i0;
            }
        }
        if (i1 != rowOf1) {
            premultiply(prem1, i1);
            rowOf1 = i1;
        }
        for (size_t k = 0; k < filtered.size(); ++k) filtered[k] = Lerp(prem0[k], prem1[k], ty.t);
        const F4* f = filtered.data();
        if (!fades) {
            F4 m = tint * Splat(1);
            const Column* c = cols.data() + (first - j.x0);
            uint8_t* d = row + static_cast<size_t>(first) * 4;
            for (int x = first; x < last; ++x, ++c, d += 4)
                Blend<Opaque>(d, Lerp(f[c->k0], f[c->k1], c->t) * m);
            continue;
        }
        for (int x = first; x < last; ++x) {
            const Column& c = cols[static_cast<size_t>(x - j.x0)];
            Blend<Opaque>(row + static_cast<size_t>(x) * 4,
                          Lerp(f[c.k0], f[c.k1], c.t) * (tint * Splat(std::min(c.fade, rowFade))));
        }
    }
}

}  // namespace

// The frame and the workers come with the first frame drawn: headless runs draw only the
// frames a screenshot is taken of, and most take none.
SoftwareRenderer::SoftwareRenderer(int w, int h, int threads) : Renderer(w, h) {
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads_ = threads;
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
    // Blending keeps opaque pixels opaque, so an opaque clear makes the whole frame opaque.
    opaque_ = c[3] == 255;
    uint32_t word;
    std::memcpy(&word, c, 4);
    std::vector<uint32_t>& fill = clearRow_;
    fill.assign(static_cast<size_t>(width_), word);
    for (int y = 0; y < height_; ++y) std::memcpy(target_.at(0, y), fill.data(), fill.size() * 4);
}

void SoftwareRenderer::Draw(const Quad& q) {
    ++stats_.quads;
    // Bounds below become integers: a NaN or a corner at 1e38 has no pixel to become.
    if (!QuadIsDrawable(q)) {
        ++stats_.skipped;
        return;
    }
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
    // What a window back-end would send as one geometry call: a run of quads of one image.
    if (jobs_.empty() || jobs_.back().quad.image.pixels != q.image.pixels) ++stats_.batches;
    jobs_.push_back(j);
}

template <bool Opaque>
void SoftwareRenderer::RasteriseJobs(int band, int y0, int y1) {
    for (int index : bandJobs_[static_cast<size_t>(band)]) {
        const Job& j = jobs_[static_cast<size_t>(index)];
        int a = std::max(y0, j.y0), b = std::min(y1, j.y1);
        if (j.triangles) {
            RasteriseTriangle<Opaque>(target_, j, a, b, 0, 1, 2, true);
            RasteriseTriangle<Opaque>(target_, j, a, b, 0, 3, 2, false);
        } else if (j.axisAligned) {
            RasteriseAligned<Opaque>(target_, j, a, b);
        } else {
            RasteriseGeneral<Opaque>(target_, j, a, b);
        }
    }
}

void SoftwareRenderer::RasteriseBand(int band, int y0, int y1) {
    if (opaque_) RasteriseJobs<true>(band, y0, y1);
    else RasteriseJobs<false>(band, y0, y1);
}

// Bands are handed out one at a time, so a thread that finishes early takes the next one;
// which thread paints a band never changes what it paints.
void SoftwareRenderer::TakeBands() {
    int bands = (height_ + kBandRows - 1) / kBandRows;
    for (int b; (b = nextBand_.fetch_add(1)) < bands;)
        RasteriseBand(b, b * kBandRows, std::min(height_, (b + 1) * kBandRows));
}

void SoftwareRenderer::RunBands() {
    nextBand_ = 0;
    if (workers_.empty())
        for (int i = 1; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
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
    if (target_.pixels.empty()) target_ = Bitmap(width_, height_);  // quads before any BeginFrame
    // Each band visits only the quads that reach it, still in submission order.
    size_t bands = static_cast<size_t>((height_ + kBandRows - 1) / kBandRows);
    bandJobs_.resize(bands);
    for (std::vector<int>& b : bandJobs_) b.clear();
    for (size_t i = 0; i < jobs_.size(); ++i)
        for (int b = jobs_[i].y0 / kBandRows, e = (jobs_[i].y1 - 1) / kBandRows; b <= e; ++b)
            bandJobs_[static_cast<size_t>(b)].push_back(static_cast<int>(i));
    RunBands();
    jobs_.clear();
}

void SoftwareRenderer::EndFrame() {
    Flush();
    std::swap(finished_, target_);
}

bool SoftwareRenderer::ReadPixels(Bitmap& out) {
    Flush();
    if (!finished_.pixels.empty()) out = finished_;
    else if (!target_.pixels.empty()) out = target_;
    else out = Bitmap(width_, height_);  // nothing drawn yet: a cleared frame
    return true;
}

}  // namespace engine
