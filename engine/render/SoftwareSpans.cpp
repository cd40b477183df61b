/*
 * Paints the rows of an axis-aligned quad, textured or solid, onto 8-bit RGBA pixels. KernelsFor()
 * hands out a pair of functions: one turns columns into byte offsets and weights, the other,
 * chosen by whether the target is known to be opaque, runs PaintRows() over the path's own loops.
 * A textured row goes through Premultiply, Filter when two texel rows mix, Differences and
 * Textured; a solid row goes straight to Colours. The taps must be filled before a textured quad
 * is painted, with the same first, n and lo. The row buffers belong to the caller and are
 * overwritten, so concurrent calls need separate ones.
 */
#include "engine/render/SoftwareSpans.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
// AVX2 code is built whenever the SSE2 code is, by per-function target attributes, so CpuHasAvx2()
// must be asked before it is run.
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

// The shared templates name no target themselves, so they must end up inside an entry point to be
// compiled for that entry point's instruction set.
#define ALWAYS_INLINE __attribute__((always_inline)) inline

// Copies the bytes, so p may have any alignment and may be reached by byte arithmetic.
inline F4 LoadF4(const void* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Needs size >= 1: with 0 the upper bound would be -1, below the lower one, which std::clamp does
// not allow.
inline int ClampTo(int i, int size) { return std::clamp(i, 0, size - 1); }

// ColumnTaps::At() of N columns at a time, in vector extensions whose lanes round exactly as
// the scalar operations do. Writes up to N - 1 entries past n.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int I __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int I __attribute__((vector_size(32)));
};

// Works in whole groups of N. With N = 8, n = 9 runs two groups and writes entries 0..15, the 7
// past the end that kTapsPadding allows for; k0 and t must have that room.
template <int N>
ALWAYS_INLINE void FillTaps(const ColumnTaps& c, int first, int n, int lo, int32_t* k0, F4* t) {
    using FN = typename Lanes<N>::F;
    using IN = typename Lanes<N>::I;
    IN lane{};
    for (int i = 0; i < N; ++i) lane[i] = i;
    // The zero terms stay in the formulas because At() has them: adding +0 turns a -0 into +0, and
    // the two must agree bit for bit.
    const FN zero = FN{} + 0.0f;
    const float lowest = -2.0f, highest = c.size + 1.0f;
    const IN last = IN{} + (c.size - 1);
    for (int x = 0; x < n; x += N) {
        FN s = (__builtin_convertvector(lane + (first + x), FN) + 0.5f - c.p0) * c.is + zero;
        FN f = (c.uv0 + c.duvS * s + c.duvT * zero) * static_cast<float>(c.size) - 0.5f;
        // Written as comparisons in the order TapAt() uses: a NaN fails the test and becomes the
        // lowest position. The limits also keep f within int range for the conversion that
        // follows.
        f = f > lowest ? f : lowest;
        f = f < highest ? f : highest;
        // floor(): truncation is exact on the clamped range; one less below zero.
        FN fi = __builtin_convertvector(__builtin_convertvector(f, IN), FN);
        // For f = -0.5 truncation gives 0, which is above f, so f0 becomes -1 and the weight 0.5.
        // For f = 2.75 it gives 2, kept, with weight 0.75.
        FN f0 = fi > f ? fi - 1.0f : fi;
        FN w = f - f0;
        IN i = __builtin_convertvector(f0, IN), i1 = i + 1;
        // The weight was taken from the unclamped f0 above; only the texel indices are limited to
        // the image here.
        i = i > 0 ? i : 0, i = i < last ? i : last;
        i1 = i1 > 0 ? i1 : 0, i1 = i1 < last ? i1 : last;
        // With size 4 and f = 3.25, i is 3 and i1 is 4 clamped to 3: both taps read texel 3, so
        // the weight 0.25 is replaced by 0.
        w = i1 == i ? zero : w;
        // Bytes from the start of a row buffer whose entry 0 is texel lo: with lo = 3, texel 5 is
        // at (5 - 3) * 16 = 32. lo must not exceed the smallest index read, or the offset turns
        // negative.
        IN offset = (i - lo) * static_cast<int>(sizeof(F4));
        std::memcpy(k0 + x, &offset, sizeof offset);
        // The weight is repeated in all four lanes so that the wide paths can multiply a whole
        // texel by it without a shuffle.
        for (int k = 0; k < N; ++k) t[x + k] = Splat(w[k]);
    }
}

// The row loop of every path: P supplies the loops over texels and pixels. The path's entry
// point flattens it and them into one function, compiled for the path's target.
template <class P, bool Opaque>
ALWAYS_INLINE void PaintRows(const AlignedRows& r) {
    const float zero = 0;
    const bool fades = r.colFade != nullptr;
    // Local copies, so that swapping the two cached rows leaves the caller's struct as it was.
    F4 *prem0 = r.prem0, *prem1 = r.prem1;
    // No clamped row index is -1, so the first textured row painted fills the buffers it needs;
    // nothing is carried over from an earlier call.
    int rowOf0 = -1, rowOf1 = -1;
    for (int y = r.y0; y < r.y1; ++y) {
        float dy = y + 0.5f - r.p0y;
        float t = zero + dy * r.ity;
        // Tests the row's centre. With p0y = 2 and ity = 0.25, rows 2 to 5 have t = 0.125, 0.375,
        // 0.625 and 0.875 and are painted; row 6 has 1.125 and is skipped.
        if (t < 0 || t >= 1) continue;
        uint8_t* d = r.pixels + y * r.stride + static_cast<long>(r.first) * 4;
        // Faded rows: the multiplier of each pixel, tint * min(column fade, row fade).
        if (fades) {
            // The smaller fade wins, they are not multiplied: a column fade of 0.5 in a row with
            // 0.25 gives tint * 0.25, not tint * 0.125. r.mul is rewritten for every painted row
            // because rowFade changes.
            float rowFade = EdgeFade(y, r.softLo, r.softSize, r.soft);
            for (int c = 0; c < r.n; ++c)
                r.mul[c] = r.tint * Splat(std::min(r.colFade[c], rowFade));
        }
        // This branch uses only the target, the tint and the multipliers, so a solid quad needs
        // neither taps nor texel buffers.
        if (!r.image) {
            // A solid source is 1 in every lane: times the multiplier, the multiplier.
            if (fades) P::template Colours<Opaque, true>(d, r.n, r.mul);
            else P::template Colours<Opaque, false>(d, r.n, &r.tint);
            continue;
        }
        Tap ty = TapAt(r.uv0y + r.duvSy * zero + r.duvTy * t, r.height);
        // Magnified quads read each texel row for several pixel rows: its premultiplied texels
        // are kept while it is one of the two rows read.
        int i0 = ClampTo(ty.i, r.height), i1 = ClampTo(ty.i + 1, r.height);
        // Starting at column lo makes entry 0 of the row buffers texel lo, the origin the tap
        // offsets count from.
        const uint8_t* texels = r.image + static_cast<long>(r.lo) * 4;
        // Widened before multiplying, so that the row offset of a large image is computed in long
        // rather than int. Texel rows follow each other without padding.
        long rowBytes = static_cast<long>(r.width) * 4;
        // Going from rows 4 and 5 to rows 5 and 6, i0 = 5 is found in prem1: the swap brings it to
        // prem0, and row 6 is then loaded over row 4. When rows are read upwards the swap does not
        // match and both may be loaded again, which costs time but gives the same texels.
        if (i0 != rowOf0) {
            if (i0 == rowOf1) {
                std::swap(prem0, prem1);
                std::swap(rowOf0, rowOf1);
            } else {
                P::Premultiply(texels + i0 * rowBytes, r.texels, prem0);
                rowOf0 = i0;
            }
        }
        // One row read twice, or a weight of 0: a + (b - a) * t is a itself (texels are never
        // -0), so the filter step would copy it.
        const F4* f = prem0;
        // When the second row is not needed prem1 and rowOf1 are left alone, so they still
        // describe each other and may serve a later row.
        if (i1 != i0 && ty.t != 0) {
            if (i1 != rowOf1) {
                P::Premultiply(texels + i1 * rowBytes, r.texels, prem1);
                rowOf1 = i1;
            }
            P::Filter(prem0, prem1, ty.t, r.texels, r.filtered);
            f = r.filtered;
        }
        // Taken from f, which may be either the cached row or the filtered one, so they have to be
        // recomputed for each painted row before Textured reads them.
        P::Differences(f, r.texels, r.diff);
        if (fades) P::template Textured<Opaque, true>(d, r.n, f, r.diff, r.taps, r.mul);
        else P::template Textured<Opaque, false>(d, r.n, f, r.diff, r.taps, &r.tint);
    }
}

// ---- Scalar: one channel at a time -------------------------------------------------------

void FillScalar(const ColumnTaps& c, int first, int n, int lo, int32_t* k0, F4* t) {
    for (int x = 0; x < n; ++x) {
        Tap tap = c.At(first + x);
        // Both indices are clamped separately; past an edge they meet on the same texel, which is
        // what the weight test below looks for.
        int i = ClampTo(tap.i, c.size), i1 = ClampTo(tap.i + 1, c.size);
        k0[x] = (i - lo) * static_cast<int32_t>(sizeof(F4));
        t[x] = Splat(i1 == i ? 0.0f : tap.t);
    }
}

// A kernel set for PaintRows(): like Vector and Avx2 it offers Premultiply, Filter, Differences,
// Textured and Colours with these signatures. A change to the arithmetic here has to be made in
// all three, operation by operation, or the paths stop painting the same bytes.
struct Scalar {
    static void Premultiply(const uint8_t* p, int n, F4* out) {
        for (int k = 0; k < n; ++k, p += 4) {
            float c[4];
            for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(p[i]) * kInv255;
            // Alpha itself is only scaled; the factor 1 mirrors the (a, a, a, 1) multiplier of the
            // wide paths. Bytes 255, 0, 0, 128 become about 0.502, 0, 0, 0.502.
            out[k] = F4{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3] * 1.0f};
        }
    }

    static void Filter(const F4* a, const F4* b, float t, int n, F4* out) {
        for (int k = 0; k < n; ++k) {
            F4 r;
            // Keep this form: a * (1 - t) + b * t is equal on paper but rounds differently.
            for (int i = 0; i < 4; ++i) r[i] = a[k][i] + (b[k][i] - a[k][i]) * t;
            out[k] = r;
        }
    }

    static void Differences(const F4* f, int n, F4* out) {
        for (int k = 0; k + 1 < n; ++k) {
            F4 r;
            for (int i = 0; i < 4; ++i) r[i] = f[k + 1][i] - f[k][i];
            out[k] = r;
        }
        // The last texel has no right neighbour in the buffer, so its difference is 0 and its
        // weight has no effect. This write also means n must be at least 1.
        out[n - 1] = Splat(0);
    }

    // PerPixel tells whether mul holds one multiplier per pixel, as under a soft clip, or a single
    // one in mul[0] for the whole span.
    template <bool Opaque, bool PerPixel>
    static void Textured(uint8_t* d, int n, const F4* row, const F4* diff, const Taps& tp,
                         const F4* mul) {
        for (int i = 0; i < n; ++i, d += 4) {
            F4 a = LoadF4(reinterpret_cast<const char*>(row) + tp.k0[i]);
            F4 b = LoadF4(reinterpret_cast<const char*>(diff) + tp.k0[i]);
            // The four lanes of a weight are equal, so the first one serves every channel.
            float t = tp.t[i][0];
            const F4& m = mul[PerPixel ? i : 0];
            float s[4];
            // Texel lanes are 0..1 and the multiplier's colour lanes 0..255, so the product is
            // already in the scale of target bytes, with its alpha still 0..1.
            for (int c = 0; c < 4; ++c) s[c] = (a[c] + b[c] * t) * m[c];
            BlendPixel<Opaque>(d, s);
        }
    }

    // Here src holds finished source colours rather than multipliers of a texel: one per pixel, or
    // src[0] for them all.
    template <bool Opaque, bool PerPixel>
    static void Colours(uint8_t* d, int n, const F4* src) {
        for (int i = 0; i < n; ++i, d += 4) {
            const F4& v = src[PerPixel ? i : 0];
            const float s[4] = {v[0], v[1], v[2], v[3]};
            BlendPixel<Opaque>(d, s);
        }
    }
};

// ---- Vector: 128 bits, SSE2 or NEON ---------------------------------------------------------

#if defined(SPANS_SSE2) || defined(SPANS_NEON)

struct Four {
    // Four pixels in memory order, a being the leftmost, each with its channels in lanes 0 to 3.
    F4 a, b, c, d;
};

inline F4 AlphaOf(F4 v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3); }

#if defined(SPANS_SSE2)
// Reinterprets the same 128 bits for the intrinsics; no value is converted.
inline __m128 M(F4 v) { return reinterpret_cast<__m128>(v); }

// Four target pixels as 0..255 floats.
inline Four Load4(const uint8_t* d) {
    // Interleaving with zero bytes and then with zero words widens unsigned bytes to 32-bit
    // integers using SSE2 alone. It reads exactly 16 bytes.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), z = _mm_setzero_si128();
    __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    return {reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z))),
            reinterpret_cast<F4>(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)))};
}

inline F4 Load1(const uint8_t* d) {
    int bits;
    // Reads four bytes only, so the last pixel of a row can be loaded without touching what
    // follows it.
    std::memcpy(&bits, d, 4);
    __m128i z = _mm_setzero_si128();
    return reinterpret_cast<F4>(
        _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), z), z)));
}

// RoundByte() of each lane, as 32-bit integers to be packed with saturation: minps gives 255
// for a NaN and keeps the conversion in range; the packs take care of everything below 0.
inline __m128i Round4(F4 v) {
    // The operand order matters: minps returns its second operand when either is a NaN, so v has
    // to come first for a NaN to become 255. A lane of 254.6 ends as 255; one of -3 becomes -2 and
    // is packed to 0.
    __m128 f = _mm_min_ps(M(v), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
}

// Four opaque pixels: the lanes rounded to bytes, alpha 255.
inline void Store4(uint8_t* d, const Four& v) {
    __m128i b = _mm_packus_epi16(_mm_packs_epi32(Round4(v.a), Round4(v.b)),
                                 _mm_packs_epi32(Round4(v.c), Round4(v.d)));
    // The alpha lane went through the colour formula and means nothing as a byte; this OR replaces
    // it with 255, alpha being the top byte of a little-endian pixel.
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
    // Each pixel yields four mask bits, so one pixel whose alpha is 254 clears four of the sixteen
    // and fails the test.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, a), a)) == 0xffff;
}
#else  // NEON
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
    // The pixel is duplicated to fill the 64-bit register; only its first copy is widened.
    uint8x8_t v = vreinterpret_u8_u32(vdup_n_u32(bits));
    return reinterpret_cast<F4>(vcvtq_f32_u32(vmovl_u16(vget_low_u16(vmovl_u8(v)))));
}

// RoundByte() of each lane. fminnm gives the number when the other operand is a NaN; the
// narrowing moves below do not saturate, so both ends are clamped here.
inline uint32x4_t Round4(F4 v) {
    float32x4_t f = vmaxnmq_f32(vminnmq_f32(M(v), vdupq_n_f32(255.0f)), vdupq_n_f32(0.0f));
    return vcvtq_u32_f32(vaddq_f32(f, vdupq_n_f32(0.5f)));
}

inline void Store4(uint8_t* d, const Four& v) {
    // Each narrowing keeps the low half of a lane, which loses nothing because Round4() has
    // already limited the values to 0..255.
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
    // Compared as unsigned integers, a pixel reaches 0xff000000 exactly when its top byte, alpha,
    // is 255. The minimum over the lanes is 0 if one pixel fails.
    return vminvq_u32(vcgeq_u32(v, vdupq_n_u32(0xff000000u))) != 0;
}
#endif

// A texel's bytes as floats, to 0..1 and premultiplied.
inline F4 Premultiplied(F4 bytes) {
    // Scaling first and multiplying by alpha second is the order Scalar uses; merging the two
    // factors would change the rounding.
    F4 c = bytes * Splat(kInv255);
    return c * F4{c[3], c[3], c[3], 1.0f};
}

// Valid for opaque d only. Source (127.5, 0, 0, 0.5) over blue (0, 0, 255) gives 127.5 in red and
// in blue, both stored as 128. The alpha lane of the result is meaningless until the store
// overwrites it.
inline F4 Over(F4 s, F4 d) { return s + d * (Splat(1) - AlphaOf(s)); }

// Blends four source colours onto d[0..15].
template <bool Opaque>
inline void Blend4(uint8_t* d, const Four& s) {
    // One translucent pixel sends all four through BlendPixel. The opaque ones among them come out
    // the same, since BlendPixel tests each pixel's alpha and uses the opaque formula where it is
    // 255.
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

// One pixel per register. Loops that touch bytes take four pixels at a time and finish the
// remaining 0 to 3 singly, so nothing past n is read or written.
struct Vector {
    static void Premultiply(const uint8_t* p, int n, F4* out) {
        int k = 0;
        for (; k + 4 <= n; k += 4, p += 16) {
            Four c = Load4(p);
            out[k] = Premultiplied(c.a), out[k + 1] = Premultiplied(c.b);
            out[k + 2] = Premultiplied(c.c), out[k + 3] = Premultiplied(c.d);
        }
        for (; k < n; ++k, p += 4) out[k] = Premultiplied(Load1(p));
    }

    static void Filter(const F4* a, const F4* b, float t, int n, F4* out) {
        F4 w = Splat(t);
        for (int k = 0; k < n; ++k) out[k] = a[k] + (b[k] - a[k]) * w;
    }

    static void Differences(const F4* f, int n, F4* out) {
        for (int k = 0; k + 1 < n; ++k) out[k] = f[k + 1] - f[k];
        out[n - 1] = Splat(0);
    }

    template <bool Opaque, bool PerPixel>
    static void Textured(uint8_t* d, int n, const F4* row, const F4* diff, const Taps& tp,
                         const F4* mul) {
        const char* a = reinterpret_cast<const char*>(row);
        const char* b = reinterpret_cast<const char*>(diff);
        const int32_t* k0 = tp.k0;
        const F4* t = tp.t;
        // Read even when PerPixel is set, so mul needs at least one entry.
        F4 m = mul[0];
        // Rows and offsets are whole F4s, so these loads are aligned (and may be folded into
        // the arithmetic, which SSE2 allows only for aligned operands).
        auto src = [&](int p) {
            const F4& texel = *reinterpret_cast<const F4*>(a + k0[p]);
            const F4& next = *reinterpret_cast<const F4*>(b + k0[p]);
            // The same order as Scalar::Textured: filter first, multiply last. Scaling texel and
            // next separately would round differently.
            return (texel + next * t[p]) * (PerPixel ? mul[p] : m);
        };
        int i = 0;
        for (; i + 4 <= n; i += 4, d += 16)
            Blend4<Opaque>(d, {src(i), src(i + 1), src(i + 2), src(i + 3)});
        for (; i < n; ++i, d += 4) Blend1<Opaque>(d, src(i));
    }

    template <bool Opaque, bool PerPixel>
    static void Colours(uint8_t* d, int n, const F4* src) {
        int i = 0;
        for (; i + 4 <= n; i += 4, d += 16) {
            // For a solid span without a fade src has a single entry, so indexing it by i would
            // run past it.
            if (PerPixel) Blend4<Opaque>(d, {src[i], src[i + 1], src[i + 2], src[i + 3]});
            else Blend4<Opaque>(d, {src[0], src[0], src[0], src[0]});
        }
        for (; i < n; ++i, d += 4) Blend1<Opaque>(d, src[PerPixel ? i : 0]);
    }
};

#endif  // SPANS_SSE2 || SPANS_NEON

// ---- Avx2: two pixels per register ----------------------------------------------------------
// Everything between the first and the last 256-bit instruction of a kernel is compiled for
// AVX2 and inlined: SSE-encoded code run while the upper halves are dirty pays for them, and
// so does whatever runs next until a vzeroupper (GCC puts one before each return and call).

#if defined(SPANS_AVX2)
#define AVX2 __attribute__((target("avx2")))

// Two pixels side by side: lanes 0..3 are the left one, lanes 4..7 the right one.
typedef float F8 __attribute__((vector_size(32)));

AVX2 inline __m256 M8(F8 v) { return reinterpret_cast<__m256>(v); }
AVX2 inline F8 V8(__m256 v) { return reinterpret_cast<F8>(v); }
AVX2 inline F8 Splat8(float v) { return F8{v, v, v, v, v, v, v, v}; }
// The same F4 in both halves, for a constant shared by two pixels or for handling a lone pixel
// with the 256-bit code.
AVX2 inline F8 Both(F4 v) { return V8(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(&v))); }
AVX2 inline F4 Low(F8 v) { return reinterpret_cast<F4>(_mm256_castps256_ps128(M8(v))); }
// Two F4 from separate places: the first in the low half.
AVX2 inline F8 Pair(const char* lo, const char* hi) {
    // Separate loads because neighbouring pixels may take their texels from unrelated offsets, or
    // from the same one when the image is magnified.
    __m128 l = _mm_loadu_ps(reinterpret_cast<const float*>(lo));
    return V8(_mm256_insertf128_ps(_mm256_castps128_ps256(l),
                                   _mm_loadu_ps(reinterpret_cast<const float*>(hi)), 1));
}
AVX2 inline F8 Load8(const F4* p) { return V8(_mm256_loadu_ps(reinterpret_cast<const float*>(p))); }
AVX2 inline void Store8(F4* p, F8 v) { _mm256_storeu_ps(reinterpret_cast<float*>(p), M8(v)); }
// The permutation works inside each 128-bit half, so each of the two pixels gets its own alpha.
AVX2 inline F8 Alpha8(F8 v) { return V8(_mm256_permute_ps(M8(v), 0xff)); }

// Two target pixels (or texels) as 0..255 floats; one, in the low half.
AVX2 inline F8 Load2px(const uint8_t* d) {
    // Loads 8 bytes, just the two pixels, and widens them to eight 32-bit lanes.
    return V8(_mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)))));
}
AVX2 inline F8 Load1px(const uint8_t* d) {
    int bits;
    std::memcpy(&bits, d, 4);
    return V8(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi32_si128(bits))));
}

// As Round4(): min for NaNs and the conversion's range, saturating packs for the rest.
AVX2 inline __m256i Round8(F8 v) {
    // v must stay the first operand here too, since the second is what a NaN yields.
    __m256 f = _mm256_min_ps(M8(v), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(f, _mm256_set1_ps(0.5f)));
}

// Pixels packed two to a register: the packs work within 128-bit halves, so the low half holds
// pixels 0, 2, 4, 6 and the high one 1, 3, 5, 7 until the permutation.
AVX2 inline __m256i Pack8(__m256i a, __m256i b, __m256i c, __m256i d) {
    __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    // With a holding pixels 0 and 1, b 2 and 3, c 4 and 5, d 6 and 7, the packs leave 0 2 4 6 1 3
    // 5 7; taking positions 0, 4, 1, 5, 2, 6, 3, 7 puts them in order.
    bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return _mm256_or_si256(bytes, _mm256_set1_epi32(static_cast<int>(0xff000000u)));
}

// Whether the 8, 4 or 2 pixels at d are all opaque.
template <int Pixels>
AVX2 inline bool AllOpaque(const uint8_t* d) {
    if constexpr (Pixels == 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i a = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        // All 32 mask bits set read as the int -1.
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, a), a)) == -1;
    } else {
        __m128i v = Pixels == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))
                                : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
        __m128i a = _mm_set1_epi32(static_cast<int>(0xff000000u));
        // Four mask bits per pixel: 0xff for two pixels, 0xffff for four. With two, the upper half
        // of the register is zero and never compares equal, so its bits have to be masked off.
        constexpr int all = (1 << (4 * Pixels)) - 1;
        return (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, a), a)) & all) == all;
    }
}

AVX2 inline F8 Over8(F8 s, F8 d) { return s + d * (Splat8(1) - Alpha8(s)); }

AVX2 inline void BlendPixels2(uint8_t* d, F8 s) {
    // The general blend divides by the resulting alpha, so it is left to the shared scalar code,
    // one pixel after the other.
    BlendPixel<false>(d, Low(s));
    BlendPixel<false>(d + 4, F4{s[4], s[5], s[6], s[7]});
}

AVX2 inline __m256i Blended(F8 s, F8 d) { return Round8(Over8(s, d)); }

// Blends 8, 4, 2 or 1 source colours, two to a register, onto d.
template <bool Opaque>
AVX2 inline void Blend8(uint8_t* d, F8 s0, F8 s1, F8 s2, F8 s3) {
    // The whole group of eight is tested at once; a single translucent pixel moves all of it to
    // the slower route with the same resulting bytes.
    if (!Opaque && !AllOpaque<8>(d)) {
        BlendPixels2(d, s0), BlendPixels2(d + 8, s1);
        BlendPixels2(d + 16, s2), BlendPixels2(d + 24, s3);
        return;
    }
    __m256i b = Pack8(Blended(s0, Load2px(d)), Blended(s1, Load2px(d + 8)),
                      Blended(s2, Load2px(d + 16)), Blended(s3, Load2px(d + 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), b);
}

template <bool Opaque>
AVX2 inline void Blend4(uint8_t* d, F8 s0, F8 s1) {
    if (!Opaque && !AllOpaque<4>(d)) {
        BlendPixels2(d, s0), BlendPixels2(d + 8, s1);
        return;
    }
    __m256i r0 = Blended(s0, Load2px(d)), r1 = Blended(s1, Load2px(d + 8));
    // Repeating the pair fills the unused inputs; after Pack8() the low 128 bits hold pixels 0 to
    // 3, and only those 16 bytes are stored.
    __m256i b = Pack8(r0, r1, r0, r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(b));
}

template <bool Opaque>
AVX2 inline void Blend2(uint8_t* d, F8 s0) {
    if (!Opaque && !AllOpaque<2>(d)) {
        BlendPixels2(d, s0);
        return;
    }
    __m256i r0 = Blended(s0, Load2px(d));
    // Only the low 8 bytes, pixels 0 and 1, are used, so the other inputs may be copies.
    __m256i b = Pack8(r0, r0, r0, r0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(b));
}

// One pixel in the low half (the high half is ignored).
template <bool Opaque>
AVX2 inline void Blend1(uint8_t* d, F8 s0) {
    if (!Opaque && d[3] != 255) {
        BlendPixel<false>(d, Low(s0));
        return;
    }
    // The lone pixel lies in the low half, so the upper half is dropped and the rest is packed in
    // 128 bits and written as four bytes.
    __m128i i = _mm256_castsi256_si128(Blended(s0, Load1px(d)));
    i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
    uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(i)) | 0xff000000u;
    std::memcpy(d, &bits, 4);
}

AVX2 inline F8 Premultiplied8(F8 bytes) {
    F8 c = bytes * Splat8(kInv255);
    // (a, a, a, 1) of each texel.
    return c * V8(_mm256_blend_ps(M8(Alpha8(c)), M8(Splat8(1)), 0x88));
}

struct Avx2 {
    AVX2 static void Premultiply(const uint8_t* p, int n, F4* out) {
        int k = 0;
        for (; k + 2 <= n; k += 2, p += 8) Store8(out + k, Premultiplied8(Load2px(p)));
        // An odd last texel is loaded and stored alone, as a pair would read and write one texel
        // too many.
        if (k < n) out[k] = Low(Premultiplied8(Load1px(p)));
    }

    AVX2 static void Filter(const F4* a, const F4* b, float t, int n, F4* out) {
        const F8 w = Splat8(t);
        int k = 0;
        for (; k + 2 <= n; k += 2) {
            F8 x = Load8(a + k), y = Load8(b + k);
            Store8(out + k, x + (y - x) * w);
        }
        // The odd last entry goes through the 256-bit code as well, and its low half is kept.
        if (k < n) out[k] = Low(Both(a[k]) + (Both(b[k]) - Both(a[k])) * w);
    }

    AVX2 static void Differences(const F4* f, int n, F4* out) {
        int k = 0;
        // Each step reads up to f[k + 2], hence k + 3 <= n. With n = 4 the loop writes entries 0
        // and 1, the line below writes entry 2, and the last is set to 0; with n = 5 the loop
        // covers 0 to 3.
        for (; k + 3 <= n; k += 2) Store8(out + k, Load8(f + k + 1) - Load8(f + k));
        if (k + 1 < n) out[k] = Low(Both(f[k + 1]) - Both(f[k])), ++k;
        out[n - 1] = Splat(0);
    }

    // Pixels p and p + 1 of a textured span.
    template <bool PerPixel>
    AVX2 static F8 Texel2(const char* a, const char* b, const Taps& tp, const F4* mul, F8 m,
                          int p) {
        int32_t o0 = tp.k0[p], o1 = tp.k0[p + 1];
        // Weights and per-pixel multipliers are stored consecutively, so one load fetches both
        // pixels' values, while their texels need Pair().
        return (Pair(a + o0, a + o1) + Pair(b + o0, b + o1) * Load8(tp.t + p)) *
               (PerPixel ? Load8(mul + p) : m);
    }

    template <bool Opaque, bool PerPixel>
    AVX2 static void Textured(uint8_t* d, int n, const F4* row, const F4* diff, const Taps& tp,
                              const F4* mul) {
        const char* a = reinterpret_cast<const char*>(row);
        const char* b = reinterpret_cast<const char*>(diff);
        const F8 m = Both(mul[0]);
        int i = 0;
        for (; i + 8 <= n; i += 8)
            Blend8<Opaque>(d + 4 * i, Texel2<PerPixel>(a, b, tp, mul, m, i),
                           Texel2<PerPixel>(a, b, tp, mul, m, i + 2),
                           Texel2<PerPixel>(a, b, tp, mul, m, i + 4),
                           Texel2<PerPixel>(a, b, tp, mul, m, i + 6));
        // At most 7 pixels are left, and 7 = 4 + 2 + 1, so each smaller step runs at most once. A
        // span of 15 takes all four sizes.
        if (n - i >= 4) {
            Blend4<Opaque>(d + 4 * i, Texel2<PerPixel>(a, b, tp, mul, m, i),
                           Texel2<PerPixel>(a, b, tp, mul, m, i + 2));
            i += 4;
        }
        if (n - i >= 2) {
            Blend2<Opaque>(d + 4 * i, Texel2<PerPixel>(a, b, tp, mul, m, i));
            i += 2;
        }
        if (i < n) {
            // Loads entry i alone; Texel2() would also read entry i + 1, past the end of the span.
            int32_t o = tp.k0[i];
            Blend1<Opaque>(d + 4 * i, (Both(LoadF4(a + o)) + Both(LoadF4(b + o)) * Both(tp.t[i])) *
                                          (PerPixel ? Both(mul[i]) : m));
        }
    }

    template <bool Opaque, bool PerPixel>
    AVX2 static void Colours(uint8_t* d, int n, const F4* src) {
        const F8 c = Both(src[0]);
        // A lambda's body is a function of its own, so it has to name the target itself to use
        // 256-bit helpers.
        auto at = [&](int p) __attribute__((target("avx2"))) {
            return PerPixel ? Load8(src + p) : c;
        };
        int i = 0;
        for (; i + 8 <= n; i += 8)
            Blend8<Opaque>(d + 4 * i, at(i), at(i + 2), at(i + 4), at(i + 6));
        if (n - i >= 4) {
            Blend4<Opaque>(d + 4 * i, at(i), at(i + 2));
            i += 4;
        }
        if (n - i >= 2) {
            Blend2<Opaque>(d + 4 * i, at(i));
            i += 2;
        }
        // A fading span may have no entry after src[i], so the last colour is duplicated instead
        // of loaded as a pair.
        if (i < n) Blend1<Opaque>(d + 4 * i, PerPixel ? Both(src[i]) : c);
    }
};

bool CpuHasAvx2() {
    // A function-local static is initialised once, even with several threads calling, so the CPU
    // is queried a single time.
    static const bool has = [] {
        // Makes the query below valid even if this is reached before static constructors have run.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// To be called only when CpuHasAvx2() is true; on another CPU it would stop at an illegal
// instruction.
template <bool Opaque>
AVX2 __attribute__((flatten)) void AlignedAvx2(const AlignedRows& r) {
    PaintRows<Avx2, Opaque>(r);
}

AVX2 __attribute__((flatten)) void FillAvx2(const ColumnTaps& c, int first, int n, int lo,
                                            int32_t* k0, F4* t) {
    FillTaps<8>(c, first, n, lo, k0, t);
}
#endif  // SPANS_AVX2

template <bool Opaque>
__attribute__((flatten)) void AlignedScalar(const AlignedRows& r) {
    PaintRows<Scalar, Opaque>(r);
}

// The order of the pair is its meaning: index 0 checks the target's alpha, index 1 assumes 255
// without looking. Using index 1 on a translucent target would overwrite its alpha with 255.
const Kernels kScalar{FillScalar, {AlignedScalar<false>, AlignedScalar<true>}};
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
template <bool Opaque>
__attribute__((flatten)) void AlignedVector(const AlignedRows& r) {
    PaintRows<Vector, Opaque>(r);
}
__attribute__((flatten)) void FillVector(const ColumnTaps& c, int first, int n, int lo, int32_t* k0,
                                         F4* t) {
    FillTaps<4>(c, first, n, lo, k0, t);
}
// Fill and paint functions share the layout of the taps, byte offsets and four equal weights,
// whichever path they come from.
const Kernels kVector{FillVector, {AlignedVector<false>, AlignedVector<true>}};
#endif
#if defined(SPANS_AVX2)
const Kernels kAvx2{FillAvx2, {AlignedAvx2<false>, AlignedAvx2<true>}};
#endif

}  // namespace

const char* PathName(Path p) {
    switch (p) {
        case Path::Scalar:
            return "scalar";
        case Path::Vector:
            return "vector";
        case Path::Avx2:
            return "avx2";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "?";
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
const std::vector<Path>& AvailablePaths() {
    static const std::vector<Path> paths = [] {
        std::vector<Path> v{Path::Scalar};
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
        v.push_back(Path::Vector);
#endif
#if defined(SPANS_AVX2)
        // Being compiled in is not enough for this path: a CPU without AVX2 must not see it in the
        // list.
        if (CpuHasAvx2()) v.push_back(Path::Avx2);
#endif
        return v;
    }();
    return paths;
}

// A path this CPU cannot run falls back to the next narrower one.
const Kernels& KernelsFor(Path p) {
#if defined(SPANS_AVX2)
    if (p == Path::Avx2 && CpuHasAvx2()) return kAvx2;
#endif
#if defined(SPANS_SSE2) || defined(SPANS_NEON)
    // Avx2 lands here when the CPU lacks it, and also on arm64, where the test above is not
    // compiled. In a build with neither SSE2 nor NEON, every path ends at kScalar.
    if (p != Path::Scalar) return kVector;
#endif
    return kScalar;
}

}  // namespace engine::spans
