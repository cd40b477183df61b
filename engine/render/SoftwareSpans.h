#pragma once
// The inner loops of the software renderer: premultiplying a texel row, the vertical step of the
// bilinear filter, the horizontal taps of a quad's columns, and blending a run of pixels of one
// target row ("span"). The loops come in several paths that paint the same bytes: every path
// does the same IEEE float operations in the same order on each channel; only the width differs.
//   Scalar  plain C++, one channel at a time: the reference, and what other CPUs run.
//   Vector  one pixel per 128-bit register, target pixels converted four at a time: SSE2 on
//           x86-64 (part of the baseline), NEON on arm64.
//   Avx2    two pixels per 256-bit register, eight at a time; x86-64 only, chosen at run time
//           when the CPU reports AVX2.
//
// arm64: the NEON code is the SPANS_NEON part of SoftwareSpans.cpp. It needs only <arm_neon.h>
// (AArch64 Advanced SIMD is always there, and rounds and keeps denormals as the scalar unit
// does; 32-bit ARM, whose NEON flushes denormals, takes Scalar). scripts/check-arm64-spans
// cross-compiles both files and runs the path comparison under qemu.
//
// A fused multiply-add rounds once and would change the bytes, so nothing here may be
// contracted: engine/render/CMakeLists.txt builds these files with -ffp-contract=off (GCC
// contracts by default, and every arm64 CPU has FMA), clang also sees the pragma in the sources,
// and the AVX2 code targets "avx2", not "fma". A build for another platform must keep the flag.
//
// Colours: a texel is premultiplied by its alpha, all four lanes 0..1; a source colour has its
// colour lanes premultiplied and scaled to 0..255 and its alpha 0..1; target bytes are straight
// alpha. "Over": on an opaque pixel, src + dst * (1 - alpha), and the pixel stays opaque.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::spans {

typedef float F4 __attribute__((vector_size(16)));

inline F4 Splat(float v) { return F4{v, v, v, v}; }

enum class Path { Scalar, Vector, Avx2 };
const char* PathName(Path p);
// The paths this build can run on this CPU, Scalar first and the fastest last.
const std::vector<Path>& AvailablePaths();

constexpr float kInv255 = 1.0f / 255.0f;

// One axis of a bilinear sample: the texel to the left of (or above) the sample point and the
// weight of the next one. Texel centres sit at half-integers, so a quad drawn at the image's
// pixel size and on the pixel grid reproduces the image exactly. Positions far outside the image
// read its edge texel whatever the weight, so they are limited first (no float too large for an
// int is converted).
struct Tap {
    int i;
    float t;
};
inline Tap TapAt(float uv, int size) {
    float f = uv * size - 0.5f;
    f = f > -2.0f ? f : -2.0f;  // a NaN too
    f = f < size + 1.0f ? f : size + 1.0f;
    float f0 = std::floor(f);
    return {static_cast<int>(f0), f - f0};
}

// The columns of a row of an axis-aligned quad, as a span kernel reads them: pixel i takes the
// filtered texel at byte offset k0[i] and adds the difference to the next one times t[i] (the
// same in every lane). Where both taps read one texel (at the image's edges) t is 0, which
// leaves that texel as it is, as a + (a - a) * t does.
struct Taps {
    const int32_t* k0;
    const F4* t;
};

// The horizontal taps of an axis-aligned quad, TapAt() of the texture coordinate at each pixel
// centre x + 0.5: s = (x + 0.5 - p0) * is + 0, u = uv0 + duvS * s + duvT * 0 (the other axis's
// term an exact zero, as in the per-pixel rasteriser).
struct ColumnTaps {
    float p0, is, uv0, duvS, duvT;
    int size;
    Tap At(int x) const {
        const float zero = 0;
        float s = (x + 0.5f - p0) * is + zero;
        return TapAt(uv0 + duvS * s + duvT * zero, size);
    }
};

// How much of a pixel's alpha a soft clip keeps along one axis: 0 at the edge, 1 once `soft`
// pixels inside it.
inline float EdgeFade(int p, int lo, int size, float soft) {
    if (soft <= 0) return 1;
    float c = p + 0.5f;
    float d = std::min(c - lo, lo + size - c);
    return std::clamp(d / soft, 0.0f, 1.0f);
}

// The rows of one axis-aligned quad within a band, and everything their loop needs. Row y is
// covered when t = 0 + (y + 0.5 - p0y) * ity lies in [0, 1); it then samples the texture rows
// of TapAt(uv0y + duvSy * 0 + duvTy * t): the texels of the two rows are premultiplied (kept
// while one of them is read again), filtered vertically with the tap's weight, and their
// differences taken; each pixel then blends (filtered[k0] + diff[k0] * t) * tint, or the tint
// alone for a solid quad, times min(its column's fade, the row's fade) under a soft clip.
struct AlignedRows {
    uint8_t* pixels;  // the target's first row
    long stride;      // bytes per target row
    int first, n;     // the pixel columns first .. first + n - 1
    int y0, y1;       // the rows y0 .. y1 - 1
    float p0y, ity, uv0y, duvSy, duvTy;
    const uint8_t* image;  // RGBA8, `width` texels a row; null: a solid quad
    int width, height;
    int lo, texels;  // the texel columns the taps read: lo .. lo + texels - 1
    Taps taps;
    F4 tint;
    const float* colFade;  // per column; null: no soft clip
    int softLo, softSize;  // the rows' fade is EdgeFade(y, softLo, softSize, soft)
    float soft;
    F4 *prem0, *prem1, *filtered, *diff;  // `texels` entries each
    F4* mul;                              // n entries, under a soft clip
};

struct Kernels {
    // The taps of columns first .. first + n - 1, offsets counted from texel `lo`. Writes up to
    // kTapsPadding entries past n.
    void (*fill)(const ColumnTaps& columns, int first, int n, int lo, int32_t* k0, F4* t);
    // [opaque]: every target pixel is known to be opaque.
    void (*aligned[2])(const AlignedRows& rows);
};
constexpr int kTapsPadding = 7;
const Kernels& KernelsFor(Path p);

// The reference arithmetic, shared by every path and by the per-pixel rasterisers.

// 0..255 (or anything) to a byte: clamped (NaN counts as 255), rounded half up.
inline uint8_t RoundByte(float v) {
    v = v < 255.0f ? v : 255.0f;
    v = v > 0.0f ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int>(v + 0.5f));
}

// "Over" of the source colour `s` onto the target pixel d. `Opaque`: d is known to be opaque.
template <bool Opaque>
inline void BlendPixel(uint8_t* d, const float s[4]) {
    float a = s[3];
    if (Opaque || d[3] == 255) {
        float k = 1 - a;
        for (int c = 0; c < 3; ++c) d[c] = RoundByte(s[c] + static_cast<float>(d[c]) * k);
        d[3] = 255;
        return;
    }
    if (a <= 0) return;
    float da = d[3] * kInv255;
    float w = da * (1 - a);
    float oa = a + w;
    float k = oa > 0 ? 1 / oa : 0;
    for (int c = 0; c < 3; ++c) d[c] = RoundByte((s[c] + static_cast<float>(d[c]) * w) * k);
    d[3] = RoundByte(oa * 255.0f);
}

template <bool Opaque>
inline void BlendPixel(uint8_t* d, F4 s) {
    const float f[4] = {s[0], s[1], s[2], s[3]};
    BlendPixel<Opaque>(d, f);
}

}  // namespace engine::spans
