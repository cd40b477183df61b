#include "engine/render/SoftwareSpans.h"

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define SPANS_SSE2 1
#define SPANS_AVX2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define SPANS_NEON 1
#endif

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace engine::spans {

namespace {

inline F4 LoadF4(const void* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ---- Scalar: one channel at a time -------------------------------------------------------

void PremultiplyScalar(const uint8_t* p, int n, F4* out) {
    for (int k = 0; k < n; ++k, p += 4) {
        float c[4];
        for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(p[i]) * kInv255;
        out[k] = F4{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3] * 1.0f};
    }
}

void FilterScalar(const F4* a, const F4* b, float t, int n, F4* out) {
    for (int k = 0; k < n; ++k) {
        F4 r;
        for (int i = 0; i < 4; ++i) r[i] = a[k][i] + (b[k][i] - a[k][i]) * t;
        out[k] = r;
    }
}

template <bool Opaque, bool PerPixel>
void TexturedScalar(uint8_t* d, int n, const F4* row, const Taps& tp, const F4* mul) {
    const char* base = reinterpret_cast<const char*>(row);
    for (int i = 0; i < n; ++i, d += 4) {
        F4 a = LoadF4(base + tp.k0[i]), b = LoadF4(base + tp.k1[i]);
        float t = tp.t[i][0];
        const F4& m = mul[PerPixel ? i : 0];
        float s[4];
        for (int c = 0; c < 4; ++c) s[c] = (a[c] + (b[c] - a[c]) * t) * m[c];
        BlendPixel<Opaque>(d, s);
    }
}

template <bool Opaque, bool PerPixel>
void ColoursScalar(uint8_t* d, int n, const F4* src) {
    for (int i = 0; i < n; ++i, d += 4) {
        const F4& v = src[PerPixel ? i : 0];
        const float s[4] = {v[0], v[1], v[2], v[3]};
        BlendPixel<Opaque>(d, s);
    }
}

// ---- Vector: 128 bits, SSE2 or NEON ---------------------------------------------------------

#if defined(SPANS_SSE2) || defined(SPANS_NEON)

struct Four {
    F4 a, b, c, d;
};

inline F4 AlphaOf(F4 v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3); }

#if defined(SPANS_SSE2)
inline __m128 M(F4 v) { return reinterpret_cast<__m128>(v); }

// Four target pixels as 0..255 floats.
inline Four Load4(const uint8_t* d) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), z = _mm_setzero_si128();
    __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    return {reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)))};
}

inline F4 Load1(const uint8_t* d) {
    int bits;
    std::memcpy(&bits, d, 4);
    __m128i z = _mm_setzero_si128();
    return reinterpret_cast<F4>(_mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z)));
}

// RoundByte() of each lane, as 32-bit integers. minps gives its second operand for a NaN.
inline __m128i Round4(F4 v) {
    __m128 f = _mm_max_ps(_mm_min_ps(M(v), _mm_set1_ps(255.0f)), _mm_setzero_ps());
    return _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
}

// Four opaque pixels: the lanes rounded to bytes, alpha 255.
inline void Store4(uint8_t* d, const Four& v) {
    __m128i b = _mm_packus_epi16(_mm_packs_epi32(Round4(v.a), Round4(v.b)),
                                 _mm_packs_epi32(Round4(v.c), Round4(v.d)));
    b = _mm_or_si128(b, _mm_set1_epi32(static_cast<int>(0xff000000u)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), b);
}

inline void Store1(uint8_t* d, F4 v) {
    __m128i i = Round4(v);
    i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
    uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(i)) | 0xff000000u;
    std::memcpy(d, &bits, 4);
}

inline bool AllOpaque4(const uint8_t* d) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i a = _mm_set1_epi32(static_cast<int>(0xff000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, a), a)) == 0xffff;
}
#else   // NEON
inline float32x4_t M(F4 v) { return reinterpret_cast<float32x4_t>(v); }

inline Four Load4(const uint8_t* d) {
    uint8x16_t v = vld1q_u8(d);
    uint16x8_t lo = vmovl_u8(vget_low_u8(v)), hi = vmovl_u8(vget_high_u8(v));
    return {reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_low_u16(lo)))),
            reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_high_u16(lo)))),
            reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_low_u16(hi)))),
            reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_high_u16(hi))))};
}

inline F4 Load1(const uint8_t* d) {
    uint32_t bits;
    std::memcpy(&bits, d, 4);
    uint8x8_t v = vreinterpret_u8_u32(vdup_n_u32(bits));
    return reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_low_u16(vmovl_u8(v)))));
}

// RoundByte() of each lane. fminnm gives the number when the other operand is a NaN.
inline uint32x4_t Round4(F4 v) {
    float32x4_t f = vmaxnmq_f32(vminnmq_f32(M(v), vdupq_n_f32(255.0f)), vdupq_n_f32(0.0f));
    return vcvtq_u32_f32(vaddq_f32(f, vdupq_n_f32(0.5f)));
}

inline void Store4(uint8_t* d, const Four& v) {
    uint16x8_t a = vcombine_u16(vmovn_u32(Round4(v.a)), vmovn_u32(Round4(v.b)));
    uint16x8_t b = vcombine_u16(vmovn_u32(Round4(v.c)), vmovn_u32(Round4(v.d)));
    uint8x16_t bytes = vcombine_u8(vmovn_u16(a), vmovn_u16(b));
    bytes = vorrq_u8(bytes, vreinterpretq_u8_u32(vdupq_n_u32(0xff000000u)));
    vst1q_u8(d, bytes);
}

inline void Store1(uint8_t* d, F4 v) {
    uint16x4_t h = vmovn_u32(Round4(v));
    uint8x8_t b = vmovn_u16(vcombine_u16(h, h));
    uint32_t bits = vget_lane_u32(vreinterpret_u32_u8(b), 0) | 0xff000000u;
    std::memcpy(d, &bits, 4);
}

inline bool AllOpaque4(const uint8_t* d) {
    uint32x4_t v = vreinterpretq_u32_u8(vld1q_u8(d));
    return vminvq_u32(vcgeq_u32(v, vdupq_n_u32(0xff000000u))) != 0;
}
#endif

// A texel as 0..1 floats, premultiplied.
inline F4 Premultiplied(F4 bytes) {
    F4 c = bytes * Splat(kInv255);
    return c * F4{c[3], c[3], c[3], 1.0f};
}

void PremultiplyVector(const uint8_t* p, int n, F4* out) {
    int k = 0;
    for (; k + 4 <= n; k += 4, p += 16) {
        Four c = Load4(p);
        out[k] = Premultiplied(c.a), out[k + 1] = Premultiplied(c.b);
        out[k + 2] = Premultiplied(c.c), out[k + 3] = Premultiplied(c.d);
    }
    for (; k < n; ++k, p += 4) out[k] = Premultiplied(Load1(p));
}

void FilterVector(const F4* a, const F4* b, float t, int n, F4* out) {
    F4 w = Splat(t);
    for (int k = 0; k < n; ++k) out[k] = a[k] + (b[k] - a[k]) * w;
}

inline F4 Over(F4 s, F4 d) { return s + d * (Splat(1) - AlphaOf(s)); }

// Blends four source colours onto d[0..15].
template <bool Opaque>
inline void Blend4(uint8_t* d, const Four& s) {
    if (!Opaque && !AllOpaque4(d)) {
        BlendPixel<false>(d, s.a), BlendPixel<false>(d + 4, s.b);
        BlendPixel<false>(d + 8, s.c), BlendPixel<false>(d + 12, s.d);
        return;
    }
    Four t = Load4(d);
    Store4(d, {Over(s.a, t.a), Over(s.b, t.b), Over(s.c, t.c), Over(s.d, t.d)});
}

template <bool Opaque>
inline void Blend1(uint8_t* d, F4 s) {
    if (!Opaque && d[3] != 255) {
        BlendPixel<false>(d, s);
        return;
    }
    Store1(d, Over(s, Load1(d)));
}

template <bool Opaque, bool PerPixel>
void TexturedVector(uint8_t* d, int n, const F4* row, const Taps& tp, const F4* mul) {
    const char* base = reinterpret_cast<const char*>(row);
    F4 m = mul[0];
    int i = 0;
    auto src = [&](int p) {
        F4 a = LoadF4(base + tp.k0[p]), b = LoadF4(base + tp.k1[p]);
        return (a + (b - a) * tp.t[p]) * (PerPixel ? mul[p] : m);
    };
    for (; i + 4 <= n; i += 4, d += 16) Blend4<Opaque>(d, {src(i), src(i + 1), src(i + 2), src(i + 3)});
    for (; i < n; ++i, d += 4) Blend1<Opaque>(d, src(i));
}

template <bool Opaque, bool PerPixel>
void ColoursVector(uint8_t* d, int n, const F4* src) {
    int i = 0;
    for (; i + 4 <= n; i += 4, d += 16) {
        if (PerPixel) Blend4<Opaque>(d, {src[i], src[i + 1], src[i + 2], src[i + 3]});
        else Blend4<Opaque>(d, {src[0], src[0], src[0], src[0]});
    }
    for (; i < n; ++i, d += 4) Blend1<Opaque>(d, src[PerPixel ? i : 0]);
}

#endif  // SPANS_SSE2 || SPANS_NEON

// ---- Avx2: two pixels per register ----------------------------------------------------------

#if defined(SPANS_AVX2)
#define AVX2 __attribute__((target("avx2")))

typedef float F8 __attribute__((vector_size(32)));

AVX2 inline __m256 M8(F8 v) { return reinterpret_cast<__m256>(v); }
AVX2 inline F8 V8(__m256 v) { return reinterpret_cast<F8>(v); }
AVX2 inline F8 Splat8(float v) { return F8{v, v, v, v, v, v, v, v}; }
AVX2 inline F8 Both(F4 v) { return V8(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(&v))); }
// Two F4 from separate places: the first in the low half.
AVX2 inline F8 Pair(const char* lo, const char* hi) {
    return V8(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(lo))),
                                   _mm_loadu_ps(reinterpret_cast<const float*>(hi)), 1));
}
AVX2 inline F8 Load8(const F4* p) { return V8(_mm256_loadu_ps(reinterpret_cast<const float*>(p))); }
AVX2 inline void Store8(F4* p, F8 v) { _mm256_storeu_ps(reinterpret_cast<float*>(p), M8(v)); }
AVX2 inline F8 Alpha8(F8 v) { return V8(_mm256_permute_ps(M8(v), 0xff)); }

struct Eight {
    F8 a, b, c, d;
};

// Eight target pixels as 0..255 floats, two to a register.
AVX2 inline F8 Load2px(const uint8_t* d) {
    return V8(_mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)))));
}
AVX2 inline Eight Load8px(const uint8_t* d) {
    return {Load2px(d), Load2px(d + 8), Load2px(d + 16), Load2px(d + 24)};
}

AVX2 inline __m256i Round8(F8 v) {
    __m256 f = _mm256_max_ps(_mm256_min_ps(M8(v), _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
    return _mm256_cvttps_epi32(_mm256_add_ps(f, _mm256_set1_ps(0.5f)));
}

// Eight opaque pixels. The packs work within 128-bit halves: the low half holds pixels 0, 2, 4,
// 6 and the high one 1, 3, 5, 7 until the final permutation.
AVX2 inline void Store8px(uint8_t* d, const Eight& v) {
    __m256i ab = _mm256_packs_epi32(Round8(v.a), Round8(v.b));
    __m256i cd = _mm256_packs_epi32(Round8(v.c), Round8(v.d));
    __m256i b = _mm256_packus_epi16(ab, cd);
    b = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    b = _mm256_or_si256(b, _mm256_set1_epi32(static_cast<int>(0xff000000u)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), b);
}

AVX2 inline bool AllOpaque8(const uint8_t* d) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    __m256i a = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, a), a)) == -1;
}

AVX2 inline F8 Over8(F8 s, F8 d) { return s + d * (Splat8(1) - Alpha8(s)); }

AVX2 inline void BlendPixels2(uint8_t* d, F8 s) {
    BlendPixel<false>(d, F4{s[0], s[1], s[2], s[3]});
    BlendPixel<false>(d + 4, F4{s[4], s[5], s[6], s[7]});
}

template <bool Opaque>
AVX2 inline void Blend8(uint8_t* d, const Eight& s) {
    if (!Opaque && !AllOpaque8(d)) {
        BlendPixels2(d, s.a), BlendPixels2(d + 8, s.b);
        BlendPixels2(d + 16, s.c), BlendPixels2(d + 24, s.d);
        return;
    }
    Eight t = Load8px(d);
    Store8px(d, {Over8(s.a, t.a), Over8(s.b, t.b), Over8(s.c, t.c), Over8(s.d, t.d)});
}

// The last pixels of a span, one at a time in the low half. (The 128-bit kernels are not called
// from here: their SSE encoding after 256-bit code would pay for the dirty upper halves.)
template <bool Opaque>
AVX2 inline void Blend1Avx(uint8_t* d, F4 s) {
    if (!Opaque && d[3] != 255) {
        BlendPixel<false>(d, s);
        return;
    }
    __m128i i = _mm256_castsi256_si128(Round8(Over8(V8(_mm256_castps128_ps256(reinterpret_cast<__m128>(s))),
                                                    V8(_mm256_castps128_ps256(reinterpret_cast<__m128>(Load1(d)))))));
    i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
    uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(i)) | 0xff000000u;
    std::memcpy(d, &bits, 4);
}

AVX2 void PremultiplyAvx2(const uint8_t* p, int n, F4* out) {
    const F8 inv = Splat8(kInv255), one = Splat8(1);
    int k = 0;
    for (; k + 2 <= n; k += 2, p += 8) {
        F8 c = Load2px(p) * inv;
        // (a, a, a, 1) of each texel.
        F8 w = V8(_mm256_blend_ps(M8(Alpha8(c)), M8(one), 0x88));
        Store8(out + k, c * w);
    }
    if (k < n) {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        F8 c = V8(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(bits))))) * inv;
        F8 w = V8(_mm256_blend_ps(M8(Alpha8(c)), M8(one), 0x88));
        F8 r = c * w;
        out[k] = F4{r[0], r[1], r[2], r[3]};
    }
}

AVX2 void FilterAvx2(const F4* a, const F4* b, float t, int n, F4* out) {
    const F8 w = Splat8(t);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        F8 x = Load8(a + k), y = Load8(b + k);
        Store8(out + k, x + (y - x) * w);
    }
    if (k < n) {
        F8 x = Both(a[k]), y = Both(b[k]);
        F8 r = x + (y - x) * w;
        out[k] = F4{r[0], r[1], r[2], r[3]};
    }
}

template <bool Opaque, bool PerPixel>
AVX2 void TexturedAvx2(uint8_t* d, int n, const F4* row, const Taps& tp, const F4* mul) {
    const char* base = reinterpret_cast<const char*>(row);
    const F8 m = Both(mul[0]);
    // Pixels p and p + 1.
    auto src = [&](int p) __attribute__((target("avx2"))) {
        F8 a = Pair(base + tp.k0[p], base + tp.k0[p + 1]);
        F8 b = Pair(base + tp.k1[p], base + tp.k1[p + 1]);
        return (a + (b - a) * Load8(tp.t + p)) * (PerPixel ? Load8(mul + p) : m);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8, d += 32)
        Blend8<Opaque>(d, {src(i), src(i + 2), src(i + 4), src(i + 6)});
    for (; i < n; ++i, d += 4) {
        F4 a = LoadF4(base + tp.k0[i]), b = LoadF4(base + tp.k1[i]);
        F8 r = (Both(a) + (Both(b) - Both(a)) * Both(tp.t[i])) * (PerPixel ? Both(mul[i]) : m);
        Blend1Avx<Opaque>(d, F4{r[0], r[1], r[2], r[3]});
    }
}

template <bool Opaque, bool PerPixel>
AVX2 void ColoursAvx2(uint8_t* d, int n, const F4* src) {
    const F8 c = Both(src[0]);
    int i = 0;
    for (; i + 8 <= n; i += 8, d += 32) {
        if (PerPixel)
            Blend8<Opaque>(d, {Load8(src + i), Load8(src + i + 2), Load8(src + i + 4),
                               Load8(src + i + 6)});
        else Blend8<Opaque>(d, {c, c, c, c});
    }
    for (; i < n; ++i, d += 4) Blend1Avx<Opaque>(d, src[PerPixel ? i : 0]);
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif  // SPANS_AVX2

#define SPAN_TABLE(premultiply, filter, textured, colours)                                    \
    Kernels {                                                                                  \
        premultiply, filter,                                                                   \
            {{textured<false, false>, textured<false, true>},                                  \
             {textured<true, false>, textured<true, true>}},                                   \
            {{colours<false, false>, colours<false, true>},                                    \
             {colours<true, false>, colours<true, true>}},                                     \
    }

const Kernels kScalar = SPAN_TABLE(PremultiplyScalar, FilterScalar, TexturedScalar, ColoursScalar);
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
const Kernels kVector = SPAN_TABLE(PremultiplyVector, FilterVector, TexturedVector, ColoursVector);
#endif
#if defined(SPANS_AVX2)
const Kernels kAvx2 = SPAN_TABLE(PremultiplyAvx2, FilterAvx2, TexturedAvx2, ColoursAvx2);
#endif

}  // namespace

const char* PathName(Path p) {
    switch (p) {
        case Path::Scalar: return "scalar";
        case Path::Vector: return "vector";
        case Path::Avx2: return "avx2";
    }
    return "?";
}

const std::vector<Path>& AvailablePaths() {
    static const std::vector<Path> paths = [] {
        std::vector<Path> v{Path::Scalar};
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
        v.push_back(Path::Vector);
#endif
#if defined(SPANS_AVX2)
        if (CpuHasAvx2()) v.push_back(Path::Avx2);
#endif
        return v;
    }();
    return paths;
}

const Kernels& KernelsFor(Path p) {
#if defined(SPANS_AVX2)
    if (p == Path::Avx2 && CpuHasAvx2()) return kAvx2;
#endif
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
    if (p != Path::Scalar) return kVector;
#endif
    return kScalar;
}

}  // namespace engine::spans
