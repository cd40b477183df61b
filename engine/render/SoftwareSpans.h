#pragma once
// The inner loops of the software renderer: premultiplying a texel row, the vertical step of the
// bilinear filter, and blending a run of pixels of one target row ("span") with a source colour
// per pixel. Each comes in several paths that paint the same bytes: every path does the same
// IEEE float operations in the same order on each channel, and only the width differs.
//   Scalar  plain C++, one channel at a time: the reference, and what other CPUs run.
//   Vector  one pixel per 128-bit register, target pixels converted four at a time: SSE2 on
//           x86-64 (part of the baseline), NEON on arm64 (AArch64 Advanced SIMD, always there,
//           and IEEE like the scalar unit; 32-bit ARM, whose NEON flushes denormals, takes
//           Scalar). The NEON code sits in SoftwareSpans.cpp under __aarch64__, needs nothing but
//           <arm_neon.h>, and is checked by the same path-comparison test as the others.
//   Avx2    two pixels per 256-bit register, eight at a time; x86-64 only, chosen at run time
//           when the CPU reports AVX2.
// A fused multiply-add rounds once and would change the bytes, so nothing here may be
// contracted: engine/render/CMakeLists.txt builds these files with -ffp-contract=off (GCC
// contracts by default, and aarch64 always has FMA), and the AVX2 code targets "avx2", not
// "fma". A build for another platform must keep that flag.
//
// Colours: a texel is premultiplied by its alpha, all four lanes 0..1; a source colour has its
// colour lanes premultiplied and scaled to 0..255 and its alpha 0..1; target bytes are straight
// alpha. "Over": on an opaque pixel, src + dst * (1 - alpha), and the pixel stays opaque.

#include <cstdint>
#include <vector>

namespace engine::spans {

typedef float F4 __attribute__((vector_size(16)));

inline F4 Splat(float v) { return F4{v, v, v, v}; }

enum class Path { Scalar, Vector, Avx2 };
const char* PathName(Path p);
// The paths this build can run on this CPU, Scalar first and the fastest last.
const std::vector<Path>& AvailablePaths();

// Texel columns a span samples: pixel i interpolates between the filtered texels at byte offsets
// k0[i] and k1[i] of the row with the weight t[i] (the same in every lane) of the second.
struct Taps {
    const int32_t* k0;
    const int32_t* k1;
    const F4* t;
};

// [opaque][perPixel]: `opaque`: every target pixel is known to be opaque; `perPixel`: `mul` (or
// `src`) holds one value per pixel instead of one for the span.
struct Kernels {
    // out[k] = texel k of `texels` (RGBA8) as 0..1 floats, colour times alpha.
    void (*premultiply)(const uint8_t* texels, int n, F4* out);
    // out[k] = a[k] + (b[k] - a[k]) * t.
    void (*filter)(const F4* a, const F4* b, float t, int n, F4* out);
    // Blends n pixels from d on: pixel i gets (row[k0] + (row[k1] - row[k0]) * t) * mul.
    void (*textured[2][2])(uint8_t* d, int n, const F4* row, const Taps& taps, const F4* mul);
    // Blends n pixels from d on: pixel i gets src.
    void (*colours[2][2])(uint8_t* d, int n, const F4* src);
};
const Kernels& KernelsFor(Path p);

// The reference arithmetic, shared by every path and by the per-pixel rasterisers.
constexpr float kInv255 = 1.0f / 255.0f;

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
