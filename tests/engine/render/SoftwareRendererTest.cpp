#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/GUI.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SoftwareRenderer.h"

using namespace engine;

namespace {

Quad Box(float x, float y, float w, float h, Color c = Color::white()) {
    return Quad::Rect(x, y, w, h, c);
}

// 2x2 image: red, green / blue, white.
Bitmap Checker() {
    Bitmap b(2, 2);
    const uint8_t px[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // Pixel i lands in column i % 2 and row i / 2, so i = 2 (blue) goes to (0, 1).
    for (int i = 0; i < 4; ++i) std::copy(px[i], px[i] + 4, b.at(i % 2, i / 2));
    b.key = Bitmap::NewKey();
    return b;
}

Color32 At(const SoftwareRenderer& r, int x, int y) {
    const uint8_t* p = r.frame().at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

}  // namespace

TEST(SoftwareRenderer, SolidQuadCoversExactlyItsPixels) {
    SoftwareRenderer r(8, 8);
    r.BeginFrame(Color::black());
    // Spans x from 2 to 5 and y from 3 to 5. The far edges are exclusive, so columns 2 to 4 and
    // rows 3 to 4 are painted, six pixels.
    r.Draw(Box(2, 3, 3, 2, Color::red()));
    r.EndFrame();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(At(r, x, y), inside ? kRed : kBlack) << x << "," << y;
        }
}

TEST(SoftwareRenderer, AdjacentQuadsShareNoPixels) {
    // Two half-transparent quads meeting at x = 4: a doubly painted column would be darker.
    SoftwareRenderer r(8, 1);
    r.BeginFrame(Color::white());
    r.Draw(Box(0, 0, 4, 1, Color(0, 0, 0, 0.5f)));
    r.Draw(Box(4, 0, 4, 1, Color(0, 0, 0, 0.5f)));
    r.EndFrame();
    // Black at half alpha over 255 leaves 127.5, stored as 128. A column painted twice would come
    // out near 64, and one that neither quad paints would stay 255.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(r, x, 0).r, 128) << x;
}

// Each channel becomes src * a + dst * (1 - a), rounded to the nearest byte. Red at 0.25 over blue
// gives 63.75, so 64, and leaves 191.25 of the blue, so 191. The last two cases are the ends of
// the range: alpha 1 replaces the target, alpha 0 leaves it as it was.
TEST(SoftwareRenderer, BlendsStraightAlphaOver) {
    struct Case {
        Color clear, src;
        Color32 want;
    } cases[] = {
        {Color::black(), Color(1, 1, 1, 0.5f), {128, 128, 128, 255}},
        {Color::blue(), Color(1, 0, 0, 0.25f), {64, 0, 191, 255}},
        {Color::white(), Color(0, 1, 0, 1), kGreen},
        {Color::white(), Color(0, 1, 0, 0), kWhite},
    };
    for (const Case& c : cases) {
        SoftwareRenderer r(1, 1);
        r.BeginFrame(c.clear);
        r.Draw(Box(0, 0, 1, 1, c.src));
        r.EndFrame();
        EXPECT_EQ(At(r, 0, 0), c.want);
    }
}

TEST(SoftwareRenderer, ImageAtPixelSizeIsCopiedExactly) {
    Bitmap img = Checker();
    SoftwareRenderer r(4, 4);
    r.BeginFrame(Color::black());
    // Two by two texels on two by two pixels: each texel meets one pixel, so no colours may mix.
    // Box's white tint leaves the texels as they are.
    Quad q = Box(1, 1, 2, 2);
    q.image = img.view();
    r.Draw(q);
    r.EndFrame();
    EXPECT_EQ(At(r, 1, 1), kRed);
    EXPECT_EQ(At(r, 2, 1), kGreen);
    EXPECT_EQ(At(r, 1, 2), kBlue);
    EXPECT_EQ(At(r, 2, 2), kWhite);
    EXPECT_EQ(At(r, 0, 0), kBlack);
    EXPECT_EQ(At(r, 3, 3), kBlack);
}

// An image corner belongs to an index of pos, not to a place on the screen, so moving the corners
// mirrors or turns the image with the uv untouched. In the rotated case the image's top left (red)
// is sent to (2, 0), so red is expected in the top right pixel.
TEST(SoftwareRenderer, MirroringAndRotationFollowTheCorners) {
    Bitmap img = Checker();
    // Corner orders of the 2x2 target square at (0, 0) and the colour expected at each pixel
    // (top-left, top-right, bottom-left, bottom-right).
    struct Case {
        const char* what;
        Vector2 tl, tr, br, bl;
        Color32 want[4];
    } cases[] = {
        {"plain", {0, 0}, {2, 0}, {2, 2}, {0, 2}, {kRed, kGreen, kBlue, kWhite}},
        {"mirrored x", {2, 0}, {0, 0}, {0, 2}, {2, 2}, {kGreen, kRed, kWhite, kBlue}},
        {"mirrored y", {0, 2}, {2, 2}, {2, 0}, {0, 0}, {kBlue, kWhite, kRed, kGreen}},
        // Turned 90 degrees clockwise on screen: the image's left column becomes the top row.
        {"rotated", {2, 0}, {2, 2}, {0, 2}, {0, 0}, {kBlue, kRed, kWhite, kGreen}},
    };
    for (const Case& c : cases) {
        SoftwareRenderer r(2, 2);
        r.BeginFrame(Color::black());
        Quad q;
        // pos goes round the square, while want goes row by row, so the two bottom corners come in
        // opposite order in the two lists.
        q.pos[0] = c.tl, q.pos[1] = c.tr, q.pos[2] = c.br, q.pos[3] = c.bl;
        q.image = img.view();
        r.Draw(q);
        r.EndFrame();
        EXPECT_EQ(At(r, 0, 0), c.want[0]) << c.what;
        EXPECT_EQ(At(r, 1, 0), c.want[1]) << c.what;
        EXPECT_EQ(At(r, 0, 1), c.want[2]) << c.what;
        EXPECT_EQ(At(r, 1, 1), c.want[3]) << c.what;
    }
}

TEST(SoftwareRenderer, ClipLimitsDrawingAndResetsEachFrame) {
    SoftwareRenderer r(6, 6);
    r.BeginFrame(Color::black());
    // IntRect holds x, y, width and height: columns 1 and 2, rows 1 to 3.
    r.SetClip(IntRect{1, 1, 2, 3});
    r.Draw(Box(0, 0, 6, 6, Color::red()));
    r.SetClip(IntRect{10, 10, 5, 5});  // entirely off target
    r.Draw(Box(0, 0, 6, 6, Color::green()));
    r.EndFrame();
    int red = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 4;
            EXPECT_EQ(At(r, x, y), inside ? kRed : kBlack) << x << "," << y;
            red += inside;
        }
    EXPECT_EQ(red, 6);
    // A quad that the clip hides entirely counts in both numbers; one that is only cut counts as
    // drawn, not as clipped.
    EXPECT_EQ(r.stats().quads, 2);
    EXPECT_EQ(r.stats().clipped, 1);
    // No SetClip in this frame: pixel (5, 5) turns red only if BeginFrame dropped the off-target
    // clip.
    r.BeginFrame(Color::black());
    r.Draw(Box(0, 0, 6, 6, Color::red()));
    r.EndFrame();
    EXPECT_EQ(At(r, 5, 5), kRed);
}

TEST(SoftwareRenderer, ScreenshotRoundTripsThroughPng) {
    // Into a folder that does not exist yet: the screenshot makes it.
    auto dir = std::filesystem::temp_directory_path() / ("render_rt_" + std::to_string(getpid()));
    // The process id in the name keeps test processes running at the same time apart; a folder
    // left under the same id is removed first.
    std::filesystem::remove_all(dir);
    auto path = dir / "shots" / "frame.png";
    Bitmap img = Checker();
    // One column wider than the image, so the file holds both image pixels and clear colour, and a
    // swapped width and height would show.
    SoftwareRenderer r(3, 2);
    r.BeginFrame(Color(0, 0, 0, 1));
    Quad q = Box(0, 0, 2, 2);
    q.image = img.view();
    r.Draw(q);
    r.EndFrame();
    ASSERT_TRUE(r.SaveScreenshot(path.string()));
    Bitmap back;
    ASSERT_TRUE(ReadPng(path.string(), back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, r.frame().pixels);
    // Removed before the last check, which needs the file gone: ReadPng must then return false.
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(ReadPng(path.string(), back));
}

// The 0 by 0 clip hides everything, so the second quad counts as clipped. With no pixels to give,
// ReadPixels and SaveScreenshot return false.
TEST(NullRenderer, CountsAndKeepsNoPixels) {
    NullRenderer r(10, 10);
    r.BeginFrame(Color::black());
    r.Draw(Box(0, 0, 1, 1));
    r.SetClip(IntRect{0, 0, 0, 0});
    r.Draw(Box(0, 0, 1, 1));
    r.EndFrame();
    EXPECT_EQ(r.stats().quads, 2);
    EXPECT_EQ(r.stats().clipped, 1);
    Bitmap b;
    EXPECT_FALSE(r.ReadPixels(b));
    EXPECT_FALSE(r.SaveScreenshot("/nonexistent/x.png"));
}

TEST(GUI, LabelsDrawInsideTheirRectangleAndTheQueueEmpties) {
    SoftwareRenderer r(120, 60);
    r.BeginFrame(Color::black());
    GUIStyle style;
    style.fontSize = 20;
    style.textColor = Color::green();
    // Label only queues the text; Flush draws it and empties the queue, so it has to come before
    // EndFrame for the label to be in this frame. The queue is reached through static functions,
    // so the size of 1 below also needs it to have been empty before.
    GUI::Label(engine::Rect{10, 10, 100, 30}, "FPS:60.00", style);
    ASSERT_EQ(GUI::Pending().size(), 1u);
    GUI::Flush(&r);
    r.EndFrame();
    EXPECT_TRUE(GUI::Pending().empty());
    int green = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            Color32 c = At(r, x, y);
            // Soft glyph edges are dim, so only pixels above 100 count as text. The outside check
            // is stricter: the faintest pixel beyond the rectangle fails it.
            bool lit = c.g > 100;
            bool in = x >= 10 && x < 110 && y >= 10 && y < 40;
            if (lit && in) ++green;
            if (c != kBlack && !in) ++outside;
            if (lit) {
                EXPECT_LT(c.r, 60) << "text is green";
            }
        }
    EXPECT_GT(green, 40);
    EXPECT_EQ(outside, 0);
}

// A busy random scene: scaled and mirrored textured quads, solid quads, rotated quads, clips
// and translucency, over a translucent clear colour (the slow blending branch) or an opaque one
// (the frame stays opaque: the branch-free one).
void DrawScene(SoftwareRenderer& r, const Bitmap& tex,
               Color clear = Color{0.1f, 0.2f, 0.3f, 0.5f}) {
    // Set anew in each call, so two calls in the same program draw the same quads, which the byte
    // comparison depends on.
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        // The product wraps modulo 2^32. The upper 24 bits fit a float exactly and, divided by
        // 2^24, give a value from 0 up to but below 1: with seed >> 8 at 2^23, next(0, 60) returns
        // 30. Adding or removing a call changes the quads that follow.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / float(1 << 24));
    };
    r.BeginFrame(clear);
    for (int i = 0; i < 400; ++i) {
        // A new clip holds for 25 quads and is then lifted for the next 25.
        if (i % 50 == 0)
            r.SetClip(IntRect{int(next(0, 60)), int(next(0, 60)), int(next(20, 120)),
                              int(next(20, 120))});
        if (i % 50 == 25) r.SetClip(std::nullopt);
        // Corners start as low as -10 and can reach 180, so on a 130 by 130 target quads can hang
        // over all four edges.
        Quad q = Box(next(-10, 120), next(-10, 120), next(1, 60), next(1, 60),
                     Color{next(0, 1), next(0, 1), next(0, 1), next(0.2f, 1)});
        if (i % 3 != 0) {
            q.image = tex.view();
            // The first pair comes from the lower half and the second from the upper, so the swap
            // below is the only source of mirroring.
            float u0 = next(0, 0.5f), v0 = next(0, 0.5f), u1 = next(0.5f, 1), v1 = next(0.5f, 1);
            if (i % 7 == 0) std::swap(u0, u1);  // mirrored
            q.uv[0] = {u0, v0}, q.uv[1] = {u1, v0}, q.uv[2] = {u1, v1}, q.uv[3] = {u0, v1};
        }
        if (i % 11 == 0) {  // rotated: only the per-pixel path can draw it
            Vector2 c = q.pos[0];
            // Turns and stretches the quad about its first corner, which stays put: an offset of
            // (10, 0) becomes (10, -5) and (0, 10) becomes (5, 10). The new pair is built in full
            // before it is assigned, so y still uses the old x.
            for (Vector2& p : q.pos)
                p = {c.x + (p.y - c.y) * 0.5f + (p.x - c.x),
                     c.y + (p.y - c.y) - (p.x - c.x) * 0.5f};
        }
        r.Draw(q);
        // Flushes within the frame too, after quads 0, 97, 194, 291 and 388, so that drawing in
        // several portions is part of the scene.
        if (i % 97 == 0) r.Flush();
    }
    r.EndFrame();
}

TEST(SoftwareRenderer, SameBytesWhateverThreadsAndPath) {
    Bitmap tex(16, 9);  // not square, so a swapped axis shows
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = tex.at(x, y);
            // The largest values are 240, 128 and 240, so no byte wraps.
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = uint8_t((x ^ y) * 16);
            // Alpha is 0 along some diagonals and otherwise 128 to 248, so the texels are
            // transparent or translucent, never opaque.
            p[3] = uint8_t((x + y) % 5 == 0 ? 0 : 128 + x * 8);
        }
    tex.key = Bitmap::NewKey();
    for (Color clear : {Color{0.1f, 0.2f, 0.3f, 0.5f}, Color{0.1f, 0.2f, 0.3f, 1}}) {
        SCOPED_TRACE(clear.a);
        // The yardstick: one thread, alignedPath off. The renderers below keep alignedPath at its
        // default, so the one with a single thread differs from this in the path alone.
        SoftwareRenderer reference(130, 130, 1);
        reference.alignedPath = false;
        DrawScene(reference, tex, clear);
        for (int threads : {1, 2, 5}) {
            SoftwareRenderer r(130, 130, threads);
            DrawScene(r, tex, clear);
            ASSERT_EQ(r.frame().pixels, reference.frame().pixels) << threads << " threads";
        }
        // The scene really paints: most pixels differ from the clear colour.
        int painted = 0;
        const Bitmap& f = reference.frame();
        // Looks at byte 2, the blue, of each pixel; 0.3 * 255 = 76.5 is stored as 77. Without this
        // check, frames left empty would compare equal and the test would prove nothing.
        for (size_t i = 0; i < f.pixels.size(); i += 4)
            painted += f.pixels[i + 2] != 77;  // clear blue: 77
        EXPECT_GT(painted, 130 * 130 / 2);
    }
}

// The frame and the workers are made with the first frame drawn; read before it, the target is
// a cleared frame of the renderer's size, and a first frame drawn late is painted in full.
TEST(SoftwareRenderer, ReadBeforeAnyFrameAndFirstFrameDrawnLate) {
    SoftwareRenderer r(12, 7, 4);
    EXPECT_EQ(r.threads(), 4);
    Bitmap out;
    ASSERT_TRUE(r.ReadPixels(out));
    ASSERT_EQ(out.width, 12);
    ASSERT_EQ(out.height, 7);
    // Alpha is 0 as well, so the unpainted frame is transparent, not opaque black.
    EXPECT_EQ(out.pixels, std::vector<uint8_t>(12 * 7 * 4, 0));
    r.BeginFrame(Color::black());
    r.Draw(Box(0, 0, 12, 7, Color::red()));
    r.EndFrame();
    ASSERT_EQ(r.frame().pixels.size(), size_t{12 * 7 * 4});
    for (size_t i = 0; i < r.frame().pixels.size(); i += 4) {
        ASSERT_EQ(r.frame().pixels[i], 255) << i / 4;
        ASSERT_EQ(r.frame().pixels[i + 1], 0) << i / 4;
        ASSERT_EQ(r.frame().pixels[i + 3], 255) << i / 4;
    }
}

TEST(SoftwareRenderer, QuadsThatAreNotParallelogramsDrawAsTwoTriangles) {
    // A kite, half transparent over black: every covered pixel has the same value, so the two
    // triangles meet without a gap or a doubly painted seam.
    SoftwareRenderer r(40, 40);
    r.BeginFrame(Color::black());
    // Not a parallelogram: corners 0 and 2 add up to (41, 40), corners 1 and 3 to (40, 28). The
    // cut from corner 0 to corner 2 runs along x = 20.5, the centres of column 20, where both
    // triangles or neither could claim a pixel.
    Quad kite;
    kite.pos[0] = {20.5f, 2};  // the diagonal runs through pixel centres
    kite.pos[1] = {36, 14};
    kite.pos[2] = {20.5f, 38};
    kite.pos[3] = {4, 14};
    kite.color = Color{1, 1, 1, 0.5f};
    r.Draw(kite);
    // A triangle: the last two corners coincide.
    Quad tri = Box(0, 0, 10, 10, Color::red());
    // Leaves (0, 0), (10, 0) and (10, 10); the second triangle has no area and must paint nothing.
    tri.pos[3] = tri.pos[2];
    r.Draw(tri);
    r.EndFrame();
    int covered = 0;
    // Columns start at 12 to keep clear of the red triangle, which ends at x = 10. A seam pixel
    // painted twice would be near 192. One left out would be black and skipped here, so (20, 20)
    // on the seam is checked by itself below.
    for (int y = 0; y < 40; ++y)
        for (int x = 12; x < 40; ++x) {
            Color32 c = At(r, x, y);
            if (c == kBlack) continue;
            ++covered;
            EXPECT_EQ(c, (Color32{128, 128, 128, 255})) << x << "," << y;
        }
    // The kite covers 32 * 36 / 2 = 576 pixels, about 500 of them from column 12 on, so 250 is a
    // loose lower bound.
    EXPECT_GT(covered, 250);
    EXPECT_EQ(At(r, 20, 20), (Color32{128, 128, 128, 255}));
    EXPECT_EQ(At(r, 4, 1), kRed) << "above the diagonal from (0,0) to (10,10)";
    EXPECT_EQ(At(r, 1, 6), kBlack) << "below it: the cut-away half";
}

// Corners that are not numbers, or lie where no float holds a whole pixel, come from broken
// placements (a template at 1e38 scaled by 1e30): such a quad is skipped and counted, quads
// around it still draw, and one that merely reaches far off the target draws its visible part.
TEST(SoftwareRenderer, NonFiniteOrFarOffQuadsAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(Quad&)> spoil;
    } cases[] = {
        {"NaN corner", [&](Quad& q) { q.pos[2].x = nan; }},
        {"all corners NaN",
         [&](Quad& q) {
             for (auto& p : q.pos) p = {nan, nan};
         }},
        {"infinite corner", [&](Quad& q) { q.pos[1].y = inf; }},
        {"corner at 3e38",
         [](Quad& q) {
             q.pos[0] = {3e38f, 3e38f};
         }},
        {"box from -1e30 to 1e30",
         [](Quad& q) {
             q.pos[0] = {-1e30f, -1e30f}, q.pos[1] = {1e30f, -1e30f};
             q.pos[2] = {1e30f, 1e30f}, q.pos[3] = {-1e30f, 1e30f};
         }},
        {"NaN texture coordinate", [&](Quad& q) { q.uv[3].y = nan; }},
        {"NaN alpha", [&](Quad& q) { q.color.a = nan; }},
        {"infinite red", [&](Quad& q) { q.color.r = inf; }},
    };
    Bitmap img = Checker();
    for (int threads : {1, 3}) {
        SoftwareRenderer r(16, 16, threads);
        r.BeginFrame(Color::black());
        for (const Case& c : cases) {
            Quad q = Box(2, 2, 4, 4, Color::red());
            q.image = img.view();
            c.spoil(q);
            r.Draw(q);
        }
        // Far off the target but still whole pixels: drawn, clipped to what shows.
        r.Draw(Box(-1e6f, 8, 2e6f, 4, Color::blue()));
        r.Draw(Box(10, 1, 2, 2, Color::green()));
        r.EndFrame();
        EXPECT_EQ(r.stats().skipped, static_cast<long>(std::size(cases))) << threads;
        EXPECT_EQ(At(r, 3, 3), kBlack) << "no skipped quad painted";
        EXPECT_EQ(At(r, 0, 9), kBlue);
        EXPECT_EQ(At(r, 15, 11), kBlue);
        EXPECT_EQ(At(r, 10, 1), kGreen);
    }
}

// Random quads of every kind the renderer tells apart (axis-aligned, mirrored, rotated, not
// parallelograms; solid and textured, texture coordinates inside and far outside the image;
// tints past 1; hard and soft clips; mid-frame flushes) over a translucent or an opaque clear.
void DrawRandomScene(SoftwareRenderer& r, uint32_t seed, const std::vector<Bitmap>& textures) {
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / float(1 << 24));
    };
    auto chance = [&](int in) { return next(0, 1) * in < 1; };
    int w = r.width(), h = r.height();
    r.BeginFrame(chance(2) ? Color{0.2f, 0.4f, 0.6f, 1} : Color{0.2f, 0.4f, 0.6f, next(0, 1)});
    for (int i = 0; i < 150; ++i) {
        if (chance(25)) r.Flush();
        if (chance(15)) {
            if (chance(4)) r.SetClip(std::nullopt);
            else
                r.SetClip(IntRect{int(next(-10, w)), int(next(-10, h)), int(next(0, w)),
                                  int(next(0, h))});
            if (chance(2)) r.SetClipSoftness({next(0, 12), next(0, 12)});
        }
        float x = next(-20, w), y = next(-20, h);
        Quad q = Box(x, y, next(0.3f, 70), next(0.3f, 70),
                     Color{next(0, 1.5f), next(0, 1.5f), next(0, 1.5f), next(0.02f, 1.2f)});
        if (chance(4))
            q = Box(std::round(x), std::round(y), std::round(next(1, 60)), std::round(next(1, 60)),
                    q.color);
        if (!chance(5)) {
            q.image = textures[size_t(next(0, float(textures.size()) - 0.01f))].view();
            float span = chance(5) ? 4.0f : 1.0f;
            float u0 = next(-span + 1, span), v0 = next(-span + 1, span);
            float u1 = next(-span + 1, span), v1 = next(-span + 1, span);
            q.uv[0] = {u0, v0}, q.uv[1] = {u1, v0}, q.uv[2] = {u1, v1}, q.uv[3] = {u0, v1};
        }
        switch (int(next(0, 8))) {
            case 0:  // mirrored
                std::swap(q.pos[0], q.pos[1]), std::swap(q.pos[2], q.pos[3]);
                break;
            case 1: {  // rotated
                Vector2 c = q.pos[0];
                float a = next(-1, 1);
                for (Vector2& p : q.pos)
                    p = {c.x + (p.x - c.x) * std::cos(a) - (p.y - c.y) * std::sin(a),
                         c.y + (p.x - c.x) * std::sin(a) + (p.y - c.y) * std::cos(a)};
                break;
            }
            case 2:  // not a parallelogram
                q.pos[2] = {q.pos[2].x + next(-15, 15), q.pos[2].y + next(-15, 15)};
                break;
            case 3:  // turned a quarter: the image's axes swapped on screen
                std::rotate(q.pos, q.pos + 1, q.pos + 4);
                break;
            default:
                break;
        }
        r.Draw(q);
    }
    r.EndFrame();
}

TEST(SoftwareRenderer, EverySpanPathPaintsTheSameFrames) {
    std::vector<Bitmap> textures;
    for (auto [w, h] : {std::pair{16, 9}, std::pair{1, 5}, std::pair{33, 2}}) {
        Bitmap t(w, h);
        for (size_t i = 0; i < t.pixels.size(); ++i)
            t.pixels[i] = uint8_t(i % 4 == 3 ? (i * 37 % 3 == 0 ? 0 : i * 11) : i * 29 + w);
        t.key = Bitmap::NewKey();
        textures.push_back(t);
    }
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SoftwareRenderer reference(97, 83, 1);
        reference.spanPath = spans::Path::Scalar;
        DrawRandomScene(reference, seed, textures);
        for (spans::Path path : spans::AvailablePaths())
            for (int threads : {1, 3}) {
                SoftwareRenderer r(97, 83, threads);
                r.spanPath = path;
                DrawRandomScene(r, seed, textures);
                ASSERT_EQ(r.frame().pixels, reference.frame().pixels)
                    << spans::PathName(path) << ", " << threads << " threads, seed " << seed;
            }
        // The scene covers most of the frame: the comparison is not between two cleared frames.
        int painted = 0;
        for (size_t i = 0; i < reference.frame().pixels.size(); i += 4)
            painted += reference.frame().pixels[i + 2] != 153;  // the clear's blue
        EXPECT_GT(painted, 97 * 83 / 2) << seed;
    }
}

// Texture coordinates far outside the image read its edge, on both rasteriser paths, however
// far: the sample position is limited before it becomes a texel index.
TEST(SoftwareRenderer, FarTextureCoordinatesReadTheEdgeTexel) {
    Bitmap img = Checker();
    struct Case {
        const char* what;
        Vector2 uv;  // at every corner
        Color32 want;
    } cases[] = {
        {"right", {1e10f, 0.25f}, kGreen},
        {"left", {-1e10f, 0.25f}, kRed},
        {"below", {0.25f, 3e9f}, kBlue},
        {"far below right", {1e30f, 1e30f}, kWhite},
        {"just past the right", {1.4f, 0.75f}, kWhite},
    };
    for (bool aligned : {true, false})
        for (const Case& c : cases) {
            SoftwareRenderer r(4, 4, 1);
            r.alignedPath = aligned;
            r.BeginFrame(Color::black());
            Quad q = Box(0, 0, 4, 4);
            q.image = img.view();
            for (Vector2& uv : q.uv) uv = c.uv;
            r.Draw(q);
            r.EndFrame();
            EXPECT_EQ(At(r, 1, 2), c.want) << c.what << (aligned ? "" : " (per pixel)");
        }
}

// The clear colour is painted once a frame, by the first flush that has work, or by the end of
// the frame if none has: quads either side of a mid-frame flush or read-back both show, and a
// frame without quads shows the clear colour alone.
TEST(SoftwareRenderer, EachFrameIsClearedOnceWhateverItsFlushes) {
    struct Case {
        const char* what;
        std::function<void(SoftwareRenderer&)> draw;
        Color32 left, right;  // pixels (1, 1) and (6, 1)
    } cases[] = {
        {"no quads", [](SoftwareRenderer&) {}, kBlue, kBlue},
        {"flush between quads",
         [](SoftwareRenderer& r) {
             r.Draw(Box(0, 0, 4, 4, Color::red()));
             r.Flush();
             r.Draw(Box(4, 0, 4, 4, Color::green()));
         },
         kRed, kGreen},
        {"read back between quads",
         [](SoftwareRenderer& r) {
             r.Draw(Box(0, 0, 4, 4, Color::red()));
             Bitmap mid;
             r.ReadPixels(mid);
             r.Flush();
             r.Draw(Box(4, 0, 4, 4, Color::green()));
         },
         kRed, kGreen},
        {"flush before any quad",
         [](SoftwareRenderer& r) {
             r.Flush();
             r.Draw(Box(4, 0, 4, 4, Color::green()));
         },
         kBlue, kGreen},
    };
    for (int threads : {1, 3}) {
        SoftwareRenderer r(8, 4, threads);
        for (const Case& c : cases) {
            // Each case follows a frame painted white all over.
            r.BeginFrame(Color::black());
            r.Draw(Box(0, 0, 8, 4, Color::white()));
            r.EndFrame();
            r.BeginFrame(Color::blue());
            c.draw(r);
            r.EndFrame();
            EXPECT_EQ(At(r, 1, 1), c.left) << c.what << ", " << threads << " threads";
            EXPECT_EQ(At(r, 6, 1), c.right) << c.what << ", " << threads << " threads";
        }
    }
}
