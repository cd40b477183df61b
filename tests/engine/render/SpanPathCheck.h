#pragma once
// Random rows of axis-aligned quads painted by one span path and by the scalar reference
// (engine/render/SoftwareSpans.h): column taps, translucent and opaque targets, solid and
// textured quads, soft clips, tints past 1 and tints so large that the blend overflows to
// infinity or NaN. Shared by the unit test and by scripts/check-arm64-spans, which runs it on
// arm64 under qemu, so it needs nothing but the standard library.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/render/SoftwareSpans.h"

namespace spancheck {

struct Result {
    std::string difference;  // the first one found; empty when every byte and tap agreed
    int painted = 0;         // rounds in which the reference changed the target
};

inline Result Compare(engine::spans::Path path, uint32_t seed, int rounds) {
    using namespace engine::spans;
    std::mt19937 rng(seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    const Kernels& ref = KernelsFor(Path::Scalar);
    const Kernels& test = KernelsFor(path);
    Result result;
    for (int round = 0; round < rounds && result.difference.empty(); ++round) {
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        int w = pick(1, 90), h = pick(1, 10);
        bool opaque = pick(0, 1) == 1;
        std::vector<uint8_t> target(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < target.size(); ++i) {
            target[i] = static_cast<uint8_t>(pick(0, 255));
            if (i % 4 == 3 && (opaque || pick(0, 2) == 0)) target[i] = 255;
        }
        int iw = pick(1, 40), ih = pick(1, 40);
        std::vector<uint8_t> image(static_cast<size_t>(iw) * ih * 4);
        int alphas = pick(0, 2);  // random, opaque, or 0 and 255 only
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(pick(0, 255));
            if (i % 4 == 3 && alphas == 1) image[i] = 255;
            if (i % 4 == 3 && alphas == 2) image[i] = pick(0, 1) ? 255 : 0;
        }

        AlignedRows r{};
        r.first = pick(0, w - 1);
        r.n = pick(1, w - r.first);
        // Magnified, minified or mirrored; the other axis's term a zero of either sign.
        float is = pick(0, 3) == 0 ? uni(-2, 2) : uni(-0.1f, 0.1f);
        ColumnTaps columns{uni(-20, 20), is, uni(-1, 2), uni(-3, 3), pick(0, 1) ? 0.0f : -0.0f, iw};
        Tap a = columns.At(r.first), b = columns.At(r.first + r.n - 1);
        r.lo = std::clamp(std::min(a.i, b.i), 0, iw - 1);
        r.texels = std::clamp(std::max(a.i, b.i) + 1, 0, iw - 1) - r.lo + 1;
        size_t padded = static_cast<size_t>(r.n + kTapsPadding);
        std::vector<int32_t> k0(padded), k0Ref(padded);
        std::vector<F4> t(padded), tRef(padded);
        ref.fill(columns, r.first, r.n, r.lo, k0Ref.data(), tRef.data());
        test.fill(columns, r.first, r.n, r.lo, k0.data(), t.data());
        for (int c = 0; c < r.n && result.difference.empty(); ++c)
            if (k0[c] != k0Ref[c] || std::memcmp(&t[c], &tRef[c], sizeof(F4)) != 0)
                result.difference = where + ": taps of column " + std::to_string(c);
        if (!result.difference.empty()) break;

        r.stride = static_cast<long>(w) * 4;
        r.y0 = 0, r.y1 = h;
        r.p0y = uni(-3, static_cast<float>(h)), r.ity = uni(-1, 1);
        r.uv0y = uni(-1, 2), r.duvSy = pick(0, 1) ? 0.0f : -0.0f, r.duvTy = uni(-3, 3);
        r.image = pick(0, 5) == 0 ? nullptr : image.data();
        r.width = iw, r.height = ih;
        r.taps = {k0Ref.data(), tRef.data()};
        float cr = uni(0, 1.5f), cg = uni(0, 1.5f), cb = uni(0, 1.5f), ca = uni(0.01f, 1.5f);
        if (pick(0, 9) == 0) cr = 3e38f;  // times 255: infinite; times a 0 texel: NaN
        if (pick(0, 9) == 0) cg = 1e30f;
        r.tint = F4{cr * ca * 255.0f, cg * ca * 255.0f, cb * ca * 255.0f, ca};
        std::vector<float> fade(static_cast<size_t>(r.n));
        for (float& f : fade) f = pick(0, 3) == 0 ? 1.0f : uni(0, 1);
        r.colFade = pick(0, 2) == 0 ? fade.data() : nullptr;
        r.softLo = pick(-5, h), r.softSize = pick(0, h + 5), r.soft = uni(0, 6);

        std::vector<uint8_t> painted[2] = {target, target};
        const Kernels* kernels[2] = {&ref, &test};
        for (int k = 0; k < 2; ++k) {
            std::vector<F4> p0(static_cast<size_t>(r.texels)), p1(p0), f(p0), d(p0);
            std::vector<F4> mul(static_cast<size_t>(r.n));
            AlignedRows rows = r;
            rows.pixels = painted[k].data();
            rows.prem0 = p0.data(), rows.prem1 = p1.data(), rows.filtered = f.data();
            rows.diff = d.data(), rows.mul = mul.data();
            kernels[k]->aligned[opaque](rows);
        }
        result.painted += painted[0] != target;
        for (size_t i = 0; i < target.size(); ++i)
            if (painted[0][i] != painted[1][i]) {
                result.difference = where + ": pixel " + std::to_string(i / 4 % w) + "," +
                                    std::to_string(i / 4 / w) + " byte " + std::to_string(i % 4) +
                                    ": " + PathName(path) + " " + std::to_string(painted[1][i]) +
                                    ", scalar " + std::to_string(painted[0][i]);
                break;
            }
    }
    return result;
}

}  // namespace spancheck
