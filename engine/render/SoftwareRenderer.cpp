#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace engine {

namespace {

// One pixel's r, g, b, a as four float lanes (GCC vector extensions). Colours are premultiplied
// by alpha from the texel fetch on: bilinear filtering then needs no division, and blending is
// src + dst * (1 - alpha) on an opaque target. The loops that paint most pixels are in
// SoftwareSpans.h, in several widths that paint the same bytes.
using spans::F4;
using spans::kInv255;
using spans::Splat;

constexpr int kBandRows = 32;

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A texel premultiplied by its alpha.
inline F4 Premultiplied(const uint8_t* p) {
    F4 c = F4{float(p[0]), float(p[1]), float(p[2]), float(p[3])} * Splat(kInv255);
    return c * F4{c[3], c[3], c[3], 1.0f};
}

inline F4 Lerp(F4 a, F4 b, float t) { return a + (b - a) * Splat(t); }

using spans::Tap;
using spans::TapAt;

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

using spans::EdgeFade;

template <bool Opaque>
void RasteriseGeneral(Bitmap& target, const SoftwareRenderer::Job& j, const Quad& q, int y0,
                      int y1) {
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
            spans::BlendPixel<Opaque>(row + static_cast<size_t>(x) * 4, src * (tint * Splat(fade)));
        }
    }
}

// One triangle of a quad that is not a parallelogram: texture coordinates interpolated by
// barycentric weights. The edge c-a is the quad's diagonal 0-2: its pixels belong to the
// triangle that owns it only, so the two halves never both paint one.
template <bool Opaque>
void RasteriseTriangle(Bitmap& target, const SoftwareRenderer::Job& j, const Quad& q, int y0,
                       int y1, int a, int b, int c, bool ownsDiagonal) {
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
            spans::BlendPixel<Opaque>(row + static_cast<size_t>(x) * 4, src * (tint * Splat(fade)));
        }
    }
}

// Per-thread buffers of the aligned path; they only grow.
struct Scratch {
    std::vector<int32_t> k0;  // byte offset of each column's first texel in a filtered row
    std::vector<F4> t;        // each column's weight of the second texel, in every lane
    std::vector<float> fade;  // each column's soft-clip fade
    std::vector<F4> mul;      // per-pixel multipliers of a faded row
    std::vector<F4> prem0, prem1, filtered, diff;
};
template <class T>
inline T* Room(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// The same expressions as the general path, where the other axis's term is an exact zero, so
// both paths paint the same bytes; only they are evaluated once per column and once per row, the
// vertical filter step once per texel column of a row instead of once per pixel, and the pixels
// of a row are painted by a span kernel.
template <bool Opaque>
void RasteriseAligned(Bitmap& target, const SoftwareRenderer::Job& j, int y0, int y1,
                      const spans::Kernels& kernels) {
    thread_local Scratch sc;
    Vector2 p0 = j.p0;
    bool solid = j.pixels == nullptr;
    bool fades = j.softX > 0 || j.softY > 0;
    const float zero = 0;
    // Columns inside the quad: s grows (or falls) steadily with x, so they are one run. Found
    // by bisection around the middle column, which is inside unless the quad is clipped to a
    // sliver or covers no pixel centre (then every column is tried).
    auto inside = [&](int x) {
        float s = (x + 0.5f - p0.x) * j.isx + zero;
        return !(s < 0 || s >= 1);
    };
    int first = j.x1, last = j.x0;
    if (int mid = j.x0 + (j.x1 - j.x0) / 2; inside(mid)) {
        int a = j.x0, b = mid;  // the first inside column is in [a, b]
        while (a < b) {
            int m = a + (b - a) / 2;
            if (inside(m)) b = m;
            else a = m + 1;
        }
        first = a;
        a = mid, b = j.x1 - 1;  // the last one is in [a, b]
        while (a < b) {
            int m = b - (b - a) / 2;
            if (inside(m)) a = m;
            else b = m - 1;
        }
        last = a + 1;
    } else {
        for (int x = j.x0; x < j.x1; ++x)
            if (inside(x)) first = std::min(first, x), last = x + 1;
    }
    if (first >= last) return;
    int n = last - first;
    float* colFade = nullptr;
    if (fades) {
        colFade = Room(sc.fade, static_cast<size_t>(n));
        for (int x = first; x < last; ++x)
            colFade[x - first] = EdgeFade(x, j.soft.x, j.soft.w, j.softX);
    }
    // Texel columns [lo, hi] the quad reads, so each row filters only those. The taps move
    // steadily with x too: the run's ends hold the extremes.
    int lo = 0, hi = -1;
    int32_t* k0 = nullptr;
    F4* tw = nullptr;
    if (!solid) {
        spans::ColumnTaps columns{p0.x, j.isx, j.uv0.x, j.duvS.x, j.duvT.x, j.width};
        Tap a = columns.At(first), b = columns.At(last - 1);
        lo = Clamp(std::min(a.i, b.i), j.width);
        hi = Clamp(std::max(a.i, b.i) + 1, j.width);
        k0 = Room(sc.k0, static_cast<size_t>(n + spans::kTapsPadding));
        tw = Room(sc.t, static_cast<size_t>(n + spans::kTapsPadding));
        kernels.fill(columns, first, n, lo, k0, tw);
    }
    spans::AlignedRows rows;
    rows.pixels = target.pixels.data();
    rows.stride = static_cast<long>(target.width) * 4;
    rows.first = first, rows.n = n;
    rows.y0 = y0, rows.y1 = y1;
    rows.p0y = p0.y, rows.ity = j.ity;
    rows.uv0y = j.uv0.y, rows.duvSy = j.duvS.y, rows.duvTy = j.duvT.y;
    rows.image = j.pixels;
    rows.width = j.width, rows.height = j.height;
    rows.lo = lo, rows.texels = hi - lo + 1;
    rows.taps = {k0, tw};
    rows.tint = j.tint;
    rows.colFade = colFade;
    rows.softLo = j.soft.y, rows.softSize = j.soft.h, rows.soft = j.softY;
    size_t texels = static_cast<size_t>(rows.texels);
    rows.prem0 = solid ? nullptr : Room(sc.prem0, texels);
    rows.prem1 = solid ? nullptr : Room(sc.prem1, texels);
    rows.filtered = solid ? nullptr : Room(sc.filtered, texels);
    rows.diff = solid ? nullptr : Room(sc.diff, texels);
    rows.mul = fades ? Room(sc.mul, static_cast<size_t>(n)) : nullptr;
    kernels.aligned[Opaque](rows);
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
    handOff_.stopping.store(true);
    handOff_.generation.fetch_add(1);
    handOff_.generation.notify_all();
    for (std::thread& t : workers_) t.join();
}

void SoftwareRenderer::BeginFrame(Color clear) {
    Renderer::BeginFrame(clear);
    jobs_.clear();
    quads_.clear();
    if (target_.width != width_ || target_.height != height_ || target_.pixels.empty())
        target_ = Bitmap(width_, height_);
    uint8_t c[4] = {ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a)};
    // Blending keeps opaque pixels opaque, so an opaque clear makes the whole frame opaque.
    opaque_ = c[3] == 255;
    uint32_t word;
    std::memcpy(&word, c, 4);
    // Rewritten only when it changes: every band reads it, from the cores that paint them.
    if (clearRow_.size() != static_cast<size_t>(width_) || (width_ > 0 && clearRow_[0] != word))
        clearRow_.assign(static_cast<size_t>(width_), word);
    // Each band clears its own rows just before painting them, on the thread that paints them:
    // the rows are then in that core's cache, not written from here and fetched back.
    clearPending_ = true;
}

void SoftwareRenderer::ClearRows(int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        std::memcpy(target_.at(0, y), clearRow_.data(), clearRow_.size() * 4);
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
    j.p0 = p0, j.uv0 = q.uv[0], j.duvS = duv_s, j.duvT = duv_t;
    j.tint = TintOf(q.color);
    j.pixels = q.image.empty() ? nullptr : q.image.pixels;
    j.width = q.image.width, j.height = q.image.height;
    j.quad = static_cast<uint32_t>(quads_.size());
    quads_.push_back(q);
    // What a window back-end would send as one geometry call: a run of quads of one image.
    if (jobs_.empty() || jobs_.back().pixels != j.pixels) ++stats_.batches;
    jobs_.push_back(j);
}

template <bool Opaque>
void SoftwareRenderer::RasteriseJobs(int band, int y0, int y1) {
    const spans::Kernels& kernels = spans::KernelsFor(spanPath);
    const std::vector<int>& list = bandJobs_[static_cast<size_t>(band)];
    for (size_t k = 0; k < list.size(); ++k) {
        // The jobs were written on the drawing thread: ask early for the lines of the ones ahead.
        if (k + 8 < list.size()) {
            const char* next =
                reinterpret_cast<const char*>(&jobs_[static_cast<size_t>(list[k + 8])]);
            for (size_t o = 0; o < sizeof(Job); o += 64) __builtin_prefetch(next + o);
        }
        const Job& j = jobs_[static_cast<size_t>(list[k])];
        int a = std::max(y0, j.y0), b = std::min(y1, j.y1);
        if (j.triangles) {
            const Quad& q = quads_[j.quad];
            RasteriseTriangle<Opaque>(target_, j, q, a, b, 0, 1, 2, true);
            RasteriseTriangle<Opaque>(target_, j, q, a, b, 0, 3, 2, false);
        } else if (j.axisAligned) {
            RasteriseAligned<Opaque>(target_, j, a, b, kernels);
        } else {
            RasteriseGeneral<Opaque>(target_, j, quads_[j.quad], a, b);
        }
    }
}

void SoftwareRenderer::RasteriseBand(int band, int y0, int y1) {
    if (clearPending_) ClearRows(y0, y1);
    if (opaque_) RasteriseJobs<true>(band, y0, y1);
    else RasteriseJobs<false>(band, y0, y1);
}

// Each thread owns a fixed run of bands, the same every frame, so the rows it paints stay in its
// core's cache from one frame to the next instead of moving between cores. It paints its run
// from the front; a thread done with its own run takes bands from the back of the others' (from
// the next thread's on), which leaves each owner the bands it reaches first. Which thread paints
// a band never changes what it paints.
bool SoftwareRenderer::BandRun::Take(bool front, int& band) {
    uint64_t v = span.load(std::memory_order_relaxed);
    for (;;) {
        uint32_t lo = static_cast<uint32_t>(v), hi = static_cast<uint32_t>(v >> 32);
        if (lo >= hi) return false;
        uint64_t next = front ? v + 1 : v - (uint64_t{1} << 32);
        if (span.compare_exchange_weak(v, next, std::memory_order_relaxed)) {
            band = static_cast<int>(front ? lo : hi - 1);
            return true;
        }
    }
}

void SoftwareRenderer::TakeBands(int self) {
    for (int k = 0; k < threads_; ++k) {
        BandRun& run = runs_[static_cast<size_t>((self + k) % threads_)];
        for (int b; run.Take(k == 0, b);)
            RasteriseBand(b, b * kBandRows, std::min(height_, (b + 1) * kBandRows));
    }
}

void SoftwareRenderer::RunBands() {
    int bands = (height_ + kBandRows - 1) / kBandRows;
    if (!runs_) runs_ = std::make_unique<BandRun[]>(static_cast<size_t>(threads_));
    // Runs of about equal work, not of equal rows: the middle of a screen is usually far busier
    // than its top and bottom, and with equal rows a quarter of the bands were stolen every frame.
    uint64_t total = 0;
    for (uint64_t c : bandCost_) total += c;
    uint64_t lo = 0, done = 0;
    for (int i = 0; i < threads_; ++i) {
        uint64_t hi = lo;
        uint64_t goal = total / static_cast<uint64_t>(threads_) * static_cast<uint64_t>(i + 1);
        if (i == threads_ - 1) hi = static_cast<uint64_t>(bands);
        else
            while (hi < static_cast<uint64_t>(bands) && done + bandCost_[hi] / 2 < goal)
                done += bandCost_[hi++];
        runs_[static_cast<size_t>(i)].span.store(lo | hi << 32, std::memory_order_relaxed);
        lo = hi;
    }
    if (workers_.empty())
        for (int i = 1; i < threads_; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
    if (workers_.empty()) {
        TakeBands(0);
        return;
    }
    // The workers are all waiting for this generation: pending is theirs again only after it.
    handOff_.pending.store(static_cast<int>(workers_.size()));
    handOff_.generation.fetch_add(1);
    handOff_.generation.notify_all();
    TakeBands(0);
    for (int left; (left = handOff_.pending.load()) != 0;) handOff_.pending.wait(left);
}

void SoftwareRenderer::WorkerLoop(int self) {
    uint32_t seen = 0;
    for (;;) {
        handOff_.generation.wait(seen);
        if (handOff_.stopping.load()) return;
        seen = handOff_.generation.load();
        TakeBands(self);
        // Only the last one wakes the caller.
        if (handOff_.pending.fetch_sub(1) == 1) handOff_.pending.notify_one();
    }
}

void SoftwareRenderer::Flush() {
    if (jobs_.empty()) {
        if (clearPending_) ClearRows(0, height_);
        clearPending_ = false;
        return;
    }
    if (target_.pixels.empty()) target_ = Bitmap(width_, height_);  // quads before any BeginFrame
    // Each band visits only the quads that reach it, still in submission order.
    size_t bands = static_cast<size_t>((height_ + kBandRows - 1) / kBandRows);
    bandJobs_.resize(bands);
    for (std::vector<int>& b : bandJobs_) b.clear();
    // What each band costs, roughly: its clear, then the pixels of each quad that reaches it and
    // the quad's set-up.
    constexpr uint64_t kQuadSetUp = 256;
    bandCost_.assign(bands, static_cast<uint64_t>(width_) * kBandRows / 4);
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const Job& j = jobs_[i];
        uint64_t w = static_cast<uint64_t>(j.x1 - j.x0);
        for (int b = j.y0 / kBandRows, e = (j.y1 - 1) / kBandRows; b <= e; ++b) {
            bandJobs_[static_cast<size_t>(b)].push_back(static_cast<int>(i));
            int rows = std::min(j.y1, (b + 1) * kBandRows) - std::max(j.y0, b * kBandRows);
            bandCost_[static_cast<size_t>(b)] += w * static_cast<uint64_t>(rows) + kQuadSetUp;
        }
    }
    RunBands();
    clearPending_ = false;
    jobs_.clear();
    quads_.clear();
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
