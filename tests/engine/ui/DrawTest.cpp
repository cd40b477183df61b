// What reaches the screen: order, clipping, alpha, slicing, mirroring and bad input.
#include <functional>

#include <limits>
#include <string>

#include "UITest.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Font.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/core/Log.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"

using namespace engine;
using uitest::UIFixture;

namespace {

// These are compared byte for byte with what the frame holds. kBlack equals the clear colour used
// by Frame, so a check for kBlack means that nothing visible was painted at that point.
constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kBlack{0, 0, 0, 255};

// The renderer and the draw list live as long as the test, so whatever the list keeps from one
// Frame is still there in the next. The tests that change the scene between frames depend on this;
// a fresh list per frame would hide stale geometry.
class Draw : public UIFixture {
protected:
    SoftwareRenderer r{kW, kH};
    UIDrawList list;
    // Clears to black before drawing, so a colour read afterwards comes from this frame and cannot
    // be left over from an earlier one. Scene changes show up in At only after another call.
    void Frame() {
        r.BeginFrame(Color::black());
        list.Draw(r);
        r.EndFrame();
    }
    // Pixel at a UI point.
    Color32 At(float x, float y) {
        // Px gives fractional pixels and the casts drop the fraction, so a point reads the pixel
        // it falls in. Nothing here checks the range: callers keep their points inside the frame.
        Vector2 p = Px(x, y);
        const uint8_t* d = r.frame().at(static_cast<int>(p.x), static_cast<int>(p.y));
        return {d[0], d[1], d[2], d[3]};
    }
};

TEST_F(Draw, PanelsByDepthThenWidgetsByDepth) {
    UIPanel* low = Panel("low", 1);
    UIPanel* high = Panel("high", 2);
    // Created in the opposite order of drawing so creation order cannot explain the result.
    Quad(high->gameObject(), "highBack", {}, 60, 60, 0, kBlue);
    Quad(low->gameObject(), "lowFront", {}, 100, 100, 50, kRed);
    Quad(low->gameObject(), "lowBack", {}, 120, 120, -5, kGreen);
    Frame();
    std::vector<std::string> order;
    for (auto& e : list.entries()) order.push_back(e.widget->gameObject()->name());
    EXPECT_EQ(order, (std::vector<std::string>{"lowBack", "lowFront", "highBack"}));
    // The quads are centred, so they reach 30 (blue), 50 (red) and 60 (green) units from the
    // middle. The probes at 0, 40, 55 and 90 each land in a different layer, the last one beyond
    // them all.
    EXPECT_EQ(At(0, 0), kBlue) << "the higher panel covers a deeper widget of the lower one";
    EXPECT_EQ(At(40, 0), kRed);
    EXPECT_EQ(At(55, 0), kGreen);
    EXPECT_EQ(At(90, 0), kBlack);
    // Depth 0 puts the whole panel under the one at depth 1. At the centre lowFront then wins,
    // being the last widget drawn in the last panel. The change has to take effect without the
    // panel being enabled again.
    high->setDepth(0);
    Frame();
    EXPECT_EQ(At(0, 0), kRed);
}

TEST_F(Draw, ManualHeightScalesUnitsToPixels) {
    // 100 units over 200 pixels: two pixels per unit, for drawing, clipping and hit-testing.
    root->GetComponent<UIRoot>()->manualHeight = 100;
    EXPECT_FLOAT_EQ(root->GetComponent<UIRoot>()->pixelSizeAdjustment(), 2);
    UIPanel* p = Panel("clip", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    p->setBaseClipRegion({0, 0, 30, 30});
    UITexture* t = Quad(p->gameObject(), "t", {10, 0, 0}, 10, 10, 0, kRed, true);
    Frame();
    // Reads raw frame pixels, so the checks do the conversion by hand: x is 100 + 2 * unit and y
    // is 100 - 2 * unit, since units grow upwards and rows downwards.
    auto px = [&](int x, int y) {
        const uint8_t* d = r.frame().at(x, y);
        return Color32{d[0], d[1], d[2], d[3]};
    };
    // The quad is 10 units wide around x = 10, so it spans units 5 to 15, which is pixels 110 to
    // 130. Pixels 109 and 131 are the first clear misses on either side, and the two raycasts test
    // the same right edge at 128 and 132.
    EXPECT_EQ(px(110, 100), kRed);  // unit (5, 0)
    EXPECT_EQ(px(129, 91), kRed);   // unit (14.5, 4.5)
    EXPECT_EQ(px(131, 100), kBlack);
    EXPECT_EQ(px(109, 100), kBlack);
    EXPECT_EQ(UICamera::Raycast({128, 100}), t->gameObject());
    EXPECT_EQ(UICamera::Raycast({132, 100}), nullptr);
    // A clip region of 30 units is 60 pixels.
    t->SetDimensions(200, 200);
    // The quad now spans units -90 to 110 and so covers the whole region, which leaves the clip
    // alone to decide the edges: 15 units each way from the centre are pixels 70 to 130.
    Frame();
    EXPECT_EQ(px(71, 100), kRed);
    EXPECT_EQ(px(69, 100), kBlack);
    EXPECT_EQ(px(129, 129), kRed);
    EXPECT_EQ(px(131, 131), kBlack);
}

TEST_F(Draw, ClippingPanelShowsOnlyItsRegion) {
    UIPanel* p = Panel("clip", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    // The region is a centre followed by a size, so it reaches 20 units each way: 19 is inside and
    // 21 outside.
    p->setBaseClipRegion({0, 0, 40, 40});
    Quad(p->gameObject(), "big", {}, 150, 150, 0, kRed);
    Frame();
    EXPECT_EQ(At(0, 0), kRed);
    EXPECT_EQ(At(19, 19), kRed);
    EXPECT_EQ(At(21, 0), kBlack);
    EXPECT_EQ(At(0, -21), kBlack);
    // Moving the panel with the offset moved back (a scroll) keeps the region in place.
    p->transform()->setLocalPosition({0, 30, 0});
    // The region's centre is the panel's position plus the offset, 30 - 30 = 0. The quad itself
    // moves up with the panel and then spans -45 to 105, which still covers the region, so a black
    // pixel inside it could only come from a misplaced clip.
    p->setClipOffset({0, -30});
    Frame();
    EXPECT_EQ(At(0, 19), kRed);
    EXPECT_EQ(At(0, 25), kBlack);
    EXPECT_EQ(At(0, -19), kRed);
    // ScreenClip answers in frame pixels with the origin at the top left: the centre 100 less half
    // of 40 gives 80 on both axes. The assertion on the result has to come first, because the next
    // line dereferences it.
    auto clip = UIDrawList::ScreenClip(p, kW, kH);
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, (IntRect{80, 80, 40, 40}));
}

TEST_F(Draw, ClipSoftnessFadesTheEdges) {
    // 40 x 40 region, 10 units of softness across, 4 up and down (1 unit = 1 pixel here).
    UIPanel* p = Panel("clip", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    p->setBaseClipRegion({0, 0, 40, 40});
    p->clipSoftness = {10, 4};
    Quad(p->gameObject(), "big", {}, 150, 150, 0, kRed);
    Frame();
    EXPECT_EQ(At(0, 0), kRed) << "the middle keeps its colour";
    // Across the left edge: darker the nearer the edge, nothing outside.
    int prev = 256;
    for (float x : {-10.5f, -13.5f, -16.5f, -19.5f}) {
        int red = At(x, 0).r;
        EXPECT_LT(red, prev) << x;
        prev = red;
    }
    // This sample lies half a unit inside the edge at -20, so it has to be faint but not gone.
    // Together with the black pixel at -21 it fixes where the fade reaches zero.
    EXPECT_GT(At(-19.5f, 0).r, 0);
    EXPECT_EQ(At(-21, 0), kBlack);
    EXPECT_EQ(At(0, 15.5f), kRed) << "4 units of vertical softness end 16 below the top";
    EXPECT_LT(At(0, 19.5f).r, 255);
    // A widget rotated a little takes the per-pixel path and fades the same way.
    UITexture* tilted = Quad(p->gameObject(), "tilted", {}, 150, 150, 1, kGreen);
    // One degree is enough to stop the quad being axis-aligned, while at 150 units it still covers
    // the region. It lies over the red quad, and only it has any green, so reading the green
    // channel measures its own fade.
    tilted->transform()->setLocalEulerAngles({0, 0, 1});
    Frame();
    EXPECT_LT(At(-19.5f, 0).g, At(-10.5f, 0).g);
}

TEST_F(Draw, WidgetsOutsideTheClipAreNotDrawnAtAll) {
    UIPanel* p = Panel("clip", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    p->setBaseClipRegion({0, 0, 40, 40});
    Quad(p->gameObject(), "in", {}, 10, 10, 0, kRed);
    Quad(p->gameObject(), "out", {80, 80, 0}, 10, 10, 0, kRed);
    NullRenderer n(kW, kH);
    n.BeginFrame(Color::black());
    list.Draw(n);
    EXPECT_EQ(n.stats().quads, 2);
    Frame();
    EXPECT_EQ(At(80, 80), kBlack);
}

TEST_F(Draw, AlphaOfWidgetAndPanelMultiply) {
    UIPanel* p = Panel("p", 1);
    p->alpha = 0.5f;
    UITexture* t = Quad(p->gameObject(), "t", {}, 20, 20, 0, {255, 255, 255, 255});
    t->setAlpha(0.5f);
    Frame();
    // 0.5 * 0.5 * 255 = 63.75 over black, which rounds to 64. Truncating would give 63, and
    // applying just one of the two alphas about 128.
    EXPECT_EQ(At(0, 0).r, 64);
    p->gameObject()->SetActive(false);
    Frame();
    EXPECT_EQ(At(0, 0), kBlack) << "inactive objects draw nothing";
}

TEST_F(Draw, SlicedSpriteKeepsItsBorderAtPixelSize) {
    // 10 x 10 sprite: a 3-pixel red frame around green.
    std::vector<uint8_t> px(10 * 10 * 4);
    // The frame is the same on all four sides, so the picture does not depend on whether rows are
    // stored from the top or from the bottom.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool border = x < 3 || y < 3 || x >= 7 || y >= 7;
            uint8_t* p = &px[(y * 10 + x) * 4];
            p[0] = border ? 255 : 0, p[1] = border ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    Ref<Texture2D> tex(new Texture2D(10, 10));
    tex->SetPixels(10, 10, px);
    Ref<Atlas> atlas(new Atlas("a", tex, {{"frame", 0, 0, 10, 10, 3, 3, 3, 3}}));
    auto* s = Child(root, "s")->AddComponent<UISprite>();
    s->atlas = atlas;
    s->spriteName = "frame";
    s->type = UISprite::Type::Sliced;
    s->SetDimensions(60, 40);
    Frame();
    // Left edge at x = -30: 3 units of border, then the stretched middle.
    EXPECT_EQ(At(-29, 0), kRed);
    EXPECT_EQ(At(-28, 0), kRed);
    // This point tells the two types apart. Sliced, the border ends at -27 and -20 is green;
    // stretched 6x it would end at -12 and -20 would be red. The probe at (0, 10) does the same
    // for the height, where a 4x stretch would bring the border down to 8.
    EXPECT_EQ(At(-20, 0), kGreen);
    EXPECT_EQ(At(0, 0), kGreen);
    EXPECT_EQ(At(28, 0), kRed);
    EXPECT_EQ(At(0, 18), kRed);
    EXPECT_EQ(At(0, 10), kGreen);
    s->type = UISprite::Type::Simple;
    Frame();
    // Stretched 6x: the border is 18 units wide (-30 to -12).
    EXPECT_EQ(At(-22, 0), kRed);
    EXPECT_EQ(At(-5, 0), kGreen);
}

TEST_F(Draw, NegativeScaleMirrorsAndRotationTurns) {
    // Left half red, right half blue.
    std::vector<uint8_t> px(8 * 1 * 4);
    // The index picks the channel: byte 0 (red) for the left four texels and byte 2 (blue) for the
    // right four. Alpha is set for all of them, since the vector starts out zeroed and the texels
    // would otherwise be transparent.
    for (int x = 0; x < 8; ++x) px[x * 4 + (x < 4 ? 0 : 2)] = 255, px[x * 4 + 3] = 255;
    Ref<Texture2D> tex(new Texture2D(8, 1));
    tex->SetPixels(8, 1, px);
    auto* t = Child(root, "t")->AddComponent<UITexture>();
    t->mainTexture = tex;
    t->SetDimensions(40, 20);
    Frame();
    EXPECT_EQ(At(-10, 0), kRed);
    EXPECT_EQ(At(10, 0), kBlue);
    // Frame players mirror with a negative x scale and a zero z scale.
    t->transform()->setLocalScale({-1, 1, 0});
    Frame();
    EXPECT_EQ(At(-10, 0), kBlue);
    EXPECT_EQ(At(10, 0), kRed);
    t->transform()->setLocalScale({1, 1, 1});
    t->transform()->setLocalEulerAngles({0, 0, -90});  // clockwise on screen
    Frame();
    // A quarter turn clockwise carries the left end to the top, so red is above and blue below.
    // The 40 x 20 quad is now 20 wide and reaches only 10 units sideways, which leaves x = 15
    // black.
    EXPECT_EQ(At(0, 10), kRed);
    EXPECT_EQ(At(0, -10), kBlue);
    EXPECT_EQ(At(15, 0), kBlack);
}

TEST_F(Draw, MissingSourcesDrawNothingAndTheFrameGoesOn) {
    auto tex = uitest::SolidTexture(8, 8, {255, 0, 0, 255});
    Ref<Atlas> atlas(new Atlas("a", tex, {{"ok", 0, 0, 8, 8}}));
    auto* noAtlas = Child(root, "noAtlas")->AddComponent<UISprite>();
    noAtlas->spriteName = "ok";
    auto* noSprite = Child(root, "noSprite")->AddComponent<UISprite>();
    noSprite->atlas = atlas;
    noSprite->spriteName = "missing";
    auto* noTexture = Child(root, "noTexture")->AddComponent<UITexture>();
    Ref<Texture2D> gone = uitest::SolidTexture(4, 4, {255, 0, 0, 255});
    auto* unloaded = Child(root, "unloaded")->AddComponent<UITexture>();
    unloaded->mainTexture = gone;
    // The widget was given the texture first and the local Ref is still held, so this tests a
    // widget that refers to an asset destroyed under it, unlike noTexture, which never had one.
    DestroyAsset(gone.get());
    // Two different failures: this font has bytes that are no font, while the next one has no
    // bytes at all and is also destroyed after its label has taken it.
    Ref<Font> badFont(new Font("bad", {1, 2, 3}, 20));
    auto* badLabel = Child(root, "badFont")->AddComponent<UILabel>();
    badLabel->setText("text");
    badLabel->trueTypeFont = badFont;
    Ref<Font> lost(new Font("lost", {}, 20));
    auto* lostLabel = Child(root, "lostFont")->AddComponent<UILabel>();
    lostLabel->setText("text");
    lostLabel->trueTypeFont = lost;
    DestroyAsset(lost.get());
    // Set apart from the broken widgets, which all sit at the centre, so the black pixel at (0, 0)
    // speaks for them and the red one at (60, 60) shows that they did not stop the frame.
    auto* good = Child(root, "good", {60, 60, 0})->AddComponent<UISprite>();
    good->atlas = atlas;
    good->spriteName = "ok";
    good->SetDimensions(10, 10);
    (void)noTexture;
    Frame();
    EXPECT_EQ(r.stats().quads, 1) << "only the good sprite";
    EXPECT_EQ(At(60, 60), kRed);
    EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(Draw, KeptGeometryFollowsEveryChangeBetweenFrames) {
    auto tex = uitest::SolidTexture(8, 8, {255, 255, 255, 255});
    std::vector<uint8_t> two(16 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) two[(y * 16 + x) * 4 + 0] = 0;  // right half cyan
    Ref<Texture2D> atlasTex(new Texture2D(16, 8));
    atlasTex->SetPixels(16, 8, two);
    Ref<Atlas> atlas(new Atlas("a", atlasTex, {{"white", 0, 0, 8, 8}, {"cyan", 8, 0, 8, 8}}));
    auto* s = Child(root, "s")->AddComponent<UISprite>();
    s->atlas = atlas;
    s->spriteName = "white";
    s->SetDimensions(20, 20);
    auto* t = Child(root, "t", {60, 0, 0})->AddComponent<UITexture>();
    t->mainTexture = tex;
    t->SetDimensions(20, 20);
    Frame();
    EXPECT_EQ(At(0, 0), (Color32{255, 255, 255, 255}));
    // The steps build on each other and their order matters. The size step leaves a 40 x 40 sprite
    // reaching 20 units each way; the pivot step then makes it cover 0 to 40, so (35, 35) is hit
    // only if the new pivot was noticed. The missing sprite step restores the alpha as well, so
    // that its black can only come from the name.
    struct Step {
        const char* what;
        std::function<void()> change;
        float x, y;
        Color32 want;
    } steps[] = {
        {"colour", [&] { s->color = Color::red(); }, 0, 0, kRed},
        {"sprite name",
         [&] { s->color = Color::white(), s->spriteName = "cyan"; },
         0,
         0,
         {0, 255, 255, 255}},
        {"size", [&] { s->SetDimensions(40, 40); }, 15, 15, {0, 255, 255, 255}},
        {"pivot", [&] { s->setRawPivot(UIWidget::Pivot::BottomLeft); }, 35, 35, {0, 255, 255, 255}},
        {"alpha", [&] { s->setAlpha(0); }, 35, 35, kBlack},
        {"missing sprite", [&] { s->setAlpha(1), s->spriteName = "gone"; }, 5, 5, kBlack},
        {"texture pixels",
         [&] { tex->SetPixels(8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)); },
         60,
         0,
         {0, 0, 0, 0}},
        {"texture swap", [&] { t->mainTexture = uitest::SolidTexture(2, 2, kGreen); }, 60, 0,
         kGreen},
        {"uv rect",
         [&] {
             // Starting at u = 0.5 with a width of 0.5 selects the right half of the 16-texel
             // texture, which is the cyan one. Geometry kept with the old rectangle would sample
             // the white half at this point's left.
             t->mainTexture = atlasTex, t->uvRect = {0.5f, 0, 0.5f, 1};
         },
         60,
         0,
         {0, 255, 255, 255}},
        {"sprite back", [&] { s->spriteName = "white"; }, 5, 5, {255, 255, 255, 255}},
        {"another atlas, same sprite name",
         [&] {
             // The name stays "white" and only the atlas changes, so a look-up remembered by name
             // alone would go on drawing the old white sprite.
             s->atlas = Ref<Atlas>(
                 new Atlas("b", uitest::SolidTexture(4, 4, kBlue), {{"white", 0, 0, 4, 4}}));
         },
         5, 5, kBlue},
        {"first atlas again", [&] { s->atlas = atlas; }, 5, 5, {255, 255, 255, 255}},
    };
    for (const Step& st : steps) {
        // One change, then one frame: the frame before has already stored geometry for the old
        // state, so a change that fails to invalidate it shows up under that step's name.
        st.change();
        Frame();
        Color32 got = At(st.x, st.y);
        if (st.want.a == 0) {
            EXPECT_EQ(got, kBlack) << st.what;  // transparent texels leave the black frame
        } else {
            EXPECT_EQ(got, st.want) << st.what;
        }
    }
}

TEST_F(Draw, LabelColourCodesReachThePixels) {
    auto* l = Child(root, "l")->AddComponent<UILabel>();
    l->setFontSize(40);
    l->overflowMethod = UILabel::Overflow::ResizeFreely;
    // Both runs hold the same letters and so have the same width. In a label centred on the frame
    // their border falls at the middle column, which is what the left and right counts below rely
    // on.
    l->setText("[ff0000]II[-][00ff00]II[-]");
    Frame();
    int red = 0, green = 0, other = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = r.frame().at(x, y);
            // Skips the background and the faint edge pixels, whose blended colours would say
            // little about the run they belong to. The -100 below makes one strong pixel on the
            // wrong side outweigh a hundred right ones, so a few strays are enough to fail the
            // test.
            if (p[0] < 128 && p[1] < 128) continue;
            bool left = x < kW / 2;
            if (p[0] > 200 && p[1] < 60) red += left ? 1 : -100;
            else if (p[1] > 200 && p[0] < 60) green += left ? -100 : 1;
            else ++other;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 20);
    // Malformed: shown as written, in the label's colour.
    l->setText("[zz]");
    l->color = Color::blue();
    Frame();
    int blue = 0;
    for (size_t i = 0; i < r.frame().pixels.size(); i += 4) blue += r.frame().pixels[i + 2] > 200;
    EXPECT_GT(blue, 20);
    EXPECT_GT(l->width(), 30) << "the brackets are printed";
}

}  // namespace

// Each case draws one centred quad reaching 50 units each way and probes points on both sides of
// the fill's edge. A horizontal fill of 0.25 covers x from -50 to -25, so -40 is red and -20
// black; inverted, it covers 25 to 50.
TEST_F(Draw, FilledWidgetsShowTheirAmount) {
    using D = UIFillDirection;
    struct Case {
        D dir;
        float amount;
        bool invert;
        // Points are chosen by their angle about the fill's centre. At 0.99 of a full turn a wedge
        // of 3.6 degrees before the top stays empty: (-0.5, 48) is about 0.6 degrees from the top
        // and hidden, (-3, 40) about 4.3 degrees and shown. For Radial90 the angle is taken from
        // the corner (-50, -50): (20, -20) lies at about 23 degrees, below the half-way 45, and
        // (-20, 20) at about 67.
        std::vector<Vector2> shown, hidden;
    } cases[] = {
        {D::Horizontal, 0.25f, false, {{-40, 0}}, {{-20, 0}, {40, 0}}},
        {D::Horizontal, 0.25f, true, {{40, 0}}, {{20, 0}, {-40, 0}}},
        {D::Vertical, 0.5f, false, {{0, -20}}, {{0, 20}}},
        {D::Vertical, 0.5f, true, {{0, 20}}, {{0, -20}}},
        // A clock hand from the top, clockwise: a quarter is the top-right quadrant.
        {D::Radial360, 0.25f, false, {{20, 20}, {45, 5}}, {{-20, 20}, {20, -20}, {-20, -20}}},
        {D::Radial360, 0.5f, false, {{20, 20}, {20, -20}}, {{-20, -20}, {-20, 20}}},
        {D::Radial360, 0.25f, true, {{-20, 20}}, {{20, 20}, {-20, -20}}},
        {D::Radial360, 0.99f, false, {{45, 45}, {-45, -45}, {-45, 45}, {-3, 40}}, {{-0.5f, 48}}},
        // Around the bottom centre, from the left over the top: half is the left half.
        {D::Radial180, 0.5f, false, {{-20, 0}, {-40, -40}}, {{20, 0}}},
        // Around the bottom-left corner, from the bottom edge up: half is below the diagonal.
        {D::Radial90, 0.5f, false, {{20, -20}, {40, -45}}, {{-20, 20}}},
        {D::Radial90, 0, false, {}, {{20, -20}, {0, 0}}},
        {D::Radial90, 1, false, {{45, 45}, {-45, 45}, {45, -45}}, {}},
    };
    for (const Case& c : cases) {
        UITexture* t = Quad(root, "bar", {}, 100, 100, 0, kRed);
        t->type = UITexture::Type::Filled;
        t->fillDirection = c.dir;
        t->fillAmount = c.amount;
        t->invert = c.invert;
        Frame();
        std::string what = "direction " + std::to_string(int(c.dir)) + " amount " +
                           std::to_string(c.amount) + (c.invert ? " inverted" : "");
        for (Vector2 p : c.shown)
            EXPECT_EQ(At(p.x, p.y), kRed) << what << " at " << p.x << "," << p.y;
        for (Vector2 p : c.hidden)
            EXPECT_EQ(At(p.x, p.y), kBlack) << what << " at " << p.x << "," << p.y;
        // The quads of all cases share one place, so a quad left behind would paint the hidden
        // points of the next case red.
        DestroyImmediate(t->gameObject());
    }
}

// Drawing keeps world placements, owning panels and screen quads between frames; every change
// of the tree, of a transform on the way up or of the panels must still reach the quads. The
// expected corners come from Transform::TransformPoint, which keeps nothing.
TEST_F(Draw, KeptPlacementFollowsTheTreeBetweenFrames) {
    // Paints nothing and stores the quads as they arrive, so corners can be compared to a
    // thousandth of a pixel, where a frame would only show whole pixels. The quad type is written
    // engine::Quad because inside the fixture plain Quad names the helper function.
    struct Recorder : Renderer {
        Recorder() : Renderer(kW, kH) {}
        RenderBackend backend() const override { return RenderBackend::Null; }
        void Draw(const engine::Quad& q) override { quads.push_back(q); }
        std::vector<engine::Quad> quads;
    } rec;
    GameObject* a = Child(root, "a", {10, 0, 0});
    GameObject* b = Child(a, "b", {0, 20, 0});
    GameObject* other = Child(root, "other", {-50, -50, 0});
    // This widget hangs below root, a and b, so a change at any of the three levels has to reach
    // it. The other one, d, sits on a separate branch and shows whether a change spills over to
    // widgets it does not concern.
    UITexture* c = Quad(b, "c", {5, 5, 0}, 20, 10, 1, kRed);
    Quad(other, "d", {0, 0, 0}, 8, 8, 2, kGreen);
    // Draws once and compares every recorded quad with corners computed afresh. The assertions
    // leave only this lambda, so a step with the wrong number of quads is reported and the later
    // steps still run.
    auto check = [&](const char* what, float alpha) {
        rec.quads.clear();
        list.Draw(rec);
        ASSERT_EQ(rec.quads.size(), 2u) << what;
        auto entries = list.entries();  // in draw order, one quad each
        ASSERT_EQ(entries.size(), 2u) << what;
        for (int k = 0; k < 2; ++k) {
            UIWidget* w = entries[k].widget;
            Vector3 wc[4];  // bottom-left, top-left, top-right, bottom-right
            w->worldCorners(wc);
            const engine::Quad& q = rec.quads[k];  // top-left, top-right, bottom-right, bottom-left
            for (int i = 0; i < 4; ++i) {
                // The two corner orders start at different corners, hence the shift by one: quad
                // corner 0 (top-left) is world corner 1, and quad corner 3 (bottom-left) wraps
                // round to world corner 0.
                Vector2 want = Px(wc[(i + 1) % 4].x, wc[(i + 1) % 4].y);
                const std::string& name = w->gameObject()->name();
                EXPECT_NEAR(q.pos[i].x, want.x, 1e-3) << what << ": " << name << " corner " << i;
                EXPECT_NEAR(q.pos[i].y, want.y, 1e-3) << what << ": " << name << " corner " << i;
            }
            EXPECT_FLOAT_EQ(q.color.a, w == c ? alpha : 1)
                << what << ": " << w->gameObject()->name();
        }
    };
    check("first frame", 1);
    // The second draw has no change to pick up, so it checks that placements reused as they are
    // still give the right corners.
    check("nothing changed", 1);
    // Filled in by the step that adds the panel and used by later ones, so those steps cannot be
    // moved ahead of it. After the step that destroys the panel the pointer must not be used
    // again.
    UIPanel* added = nullptr;
    struct Step {
        const char* what;
        std::function<void()> change;
        float alpha;  // of c's quad
    } steps[] = {
        {"parent moves",
         [&] {
             b->transform()->setLocalPosition({-30, 40, 0});
         },
         1},
        {"grandparent turns",
         [&] {
             a->transform()->setLocalEulerAngles({0, 0, 90});
         },
         1},
        {"grandparent scales",
         [&] {
             a->transform()->setLocalScale({2, 0.5f, 1});
         },
         1},
        {"parent translates",
         [&] {
             b->transform()->Translate({3, -4, 0});
         },
         1},
        {"parent rotates",
         [&] {
             // The grandparent is already scaled by 2 and 0.5, so turning the parent inside it
             // skews the widget: its corners no longer form a rectangle. A placement kept as
             // position, angle and scale alone could not reproduce them.
             b->transform()->Rotate({0, 0, 30});
         },
         1},
        {"world position",
         [&] {
             c->transform()->setPosition({12, 34, 0});
         },
         1},
        {"world rotation",
         [&] {
             c->transform()->setRotation(Quaternion::AngleAxis(45, {0, 0, 1}));
         },
         1},
        {"reparented, local kept", [&] { c->transform()->SetParent(other->transform(), false); },
         1},
        {"new parent moves",
         [&] {
             other->transform()->setLocalPosition({40, -20, 0});
         },
         1},
        {"reparented, world kept", [&] { c->transform()->SetParent(b->transform(), true); }, 1},
        {"old parent moves",
         [&] {
             // The widget has left this parent, so it must stay where it is while d, still a
             // child, moves. A leftover link to the old parent would show up here.
             other->transform()->setLocalPosition({0, 0, 0});
         },
         1},
        {"a panel above it",
         [&] {
             // The panel is put on the widget's own parent without touching the widget, so the
             // owning panel remembered for it has to be looked up again. From here the alpha shows
             // which panel it was drawn with: 1 when moved under a, and 0.25 again when moved back
             // under b.
             added = b->AddComponent<UIPanel>();
             added->alpha = 0.5f;
         },
         0.5f},
        {"that panel's alpha", [&] { added->alpha = 0.25f; }, 0.25f},
        {"moved out from under it", [&] { c->transform()->SetParent(a->transform(), false); }, 1},
        {"moved back", [&] { c->transform()->SetParent(b->transform(), false); }, 0.25f},
        {"the panel goes", [&] { scene.DestroyImmediate(added); }, 1},
        {"the root moves",
         [&] {
             root->transform()->setLocalPosition({-7, 9, 0});
         },
         1},
    };
    for (const Step& st : steps) {
        st.change();
        check(st.what, st.alpha);
    }
}

// A sprite's atlas look-up must not keep an atlas the sprite no longer has: Resources'
// UnloadUnusedAssets frees what only its cache holds. And a new atlas that the allocator puts
// where a freed one was is still a new atlas: its own texture is drawn.
TEST_F(Draw, SpritesLetGoOfTheAtlasTheyNoLongerHave) {
    auto* s = Child(root, "s")->AddComponent<UISprite>();
    s->spriteName = "white";
    s->SetDimensions(20, 20);
    Ref<Atlas> a(new Atlas("a", uitest::SolidTexture(4, 4, kRed), {{"white", 0, 0, 4, 4}}));
    s->atlas = a;
    Frame();
    EXPECT_EQ(At(0, 0), kRed);
    struct Step {
        const char* what;
        std::function<void()> drop;
    } steps[] = {
        {"atlas cleared", [&] { s->atlas = nullptr; }},
        {"another atlas while disabled",
         [&] {
             // A disabled sprite is not drawn, so the old atlas has to be released without waiting
             // for the sprite's next draw.
             s->setEnabled(false);
             s->atlas = Ref<Atlas>(
                 new Atlas("b", uitest::SolidTexture(4, 4, kGreen), {{"white", 0, 0, 4, 4}}));
         }},
    };
    for (const Step& st : steps) {
        s->setEnabled(true);
        // Every round first draws with the atlas, so that the look-up really holds it before the
        // step takes it away.
        s->atlas = a;
        Frame();
        st.drop();
        Frame();
        // The one reference left is the local a. A count of 2 would mean that the sprite or the
        // draw list still keeps the atlas alive.
        EXPECT_EQ(a->refCount(), 1) << st.what;
    }
    s->setEnabled(true);
    s->atlas = a;
    Frame();
    s->atlas = nullptr;
    // Kept only to compare addresses: the next line drops the last reference, so the pointer must
    // not be followed afterwards. No frame is drawn between clearing the sprite's atlas and giving
    // it the new one, so drawing never sees the sprite without an atlas and has only the identity
    // of the new one to go by.
    const Atlas* old = a.get();
    a = nullptr;
    // Freed and made again with the same sizes: the allocator hands the same blocks back.
    Ref<Atlas> b(new Atlas("b", uitest::SolidTexture(4, 4, kBlue), {{"white", 0, 0, 4, 4}}));
    // Only a reused address exercises the case, and the allocator decides that, so the test is
    // skipped rather than passed when the address differs. With the address reused, a look-up that
    // compares pointers alone would still paint red.
    if (b.get() != old) GTEST_SKIP() << "the allocator gave the new atlas another address";
    s->atlas = b;
    Frame();
    EXPECT_EQ(At(0, 0), kBlue);
}

// A texture freed and another made where it was, between two frames: the widget draws the new
// texture, never the pixels of the freed one.
TEST_F(Draw, ATextureMadeWhereAFreedOneWasIsANewTexture) {
    auto* t = Child(root, "t")->AddComponent<UITexture>();
    t->SetDimensions(20, 20);
    t->mainTexture = uitest::SolidTexture(4, 4, kRed);
    Frame();
    EXPECT_EQ(At(0, 0), kRed);
    const Texture* old = t->mainTexture.get();
    t->mainTexture = nullptr;
    // Another size: the pixels get another block, the texture object the freed one.
    auto fresh = uitest::SolidTexture(8, 8, kBlue);
    // As with the atlas, the case exists only if the address is reused. No frame runs while the
    // widget has no texture, so a check by address alone would see no change and leave the red
    // pixels on screen.
    if (fresh.get() != old) GTEST_SKIP() << "the allocator gave the new texture another address";
    t->mainTexture = fresh;
    Frame();
    EXPECT_EQ(At(0, 0), kBlue);
}

namespace {

// Equal depths draw in the order the widgets were last enabled, whatever the registry's own
// order after widgets leave it from the middle, the end and the front.
TEST_F(Draw, EqualDepthsKeepEnableOrderAcrossDisabling) {
    UIPanel* p = Panel("p", 1);
    std::vector<GameObject*> objs;
    for (int i = 0; i < 6; ++i)
        objs.push_back(
            Quad(p->gameObject(), "w" + std::to_string(i), {}, 10, 10, 0, kRed)->gameObject());
    auto names = [&] {
        Frame();
        std::vector<std::string> out;
        for (auto& e : list.entries()) out.push_back(e.widget->gameObject()->name());
        return out;
    };
    // By the time w0 is switched off, w2 and w5 have already gone, so each removal meets a
    // registry that the one before has rearranged. The three that stay must still come out in the
    // order they were enabled.
    objs[2]->SetActive(false);
    objs[5]->SetActive(false);
    objs[0]->SetActive(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"w1", "w3", "w4"}));
    objs[2]->SetActive(true);
    objs[0]->SetActive(true);
    // Enabling again counts as new: w2 and then w0 go to the end in the order they came back, not
    // to their old places.
    EXPECT_EQ(names(), (std::vector<std::string>{"w1", "w3", "w4", "w2", "w0"}));
    for (GameObject* go : objs) go->SetActive(false);
    EXPECT_TRUE(names().empty());
    // The registry is shared by all widgets, so it is searched for this test's names instead of
    // being expected empty.
    for (UIWidget* w : UIWidget::list) EXPECT_NE(w->gameObject()->name()[0], 'w');
}

}  // namespace

// A template placed at 3e38 and scaled by 1e30 (content chooses both) puts its corners where no
// pixel is: the frame skips them, draws the rest, and pointer events over it find nothing.
TEST_F(Draw, PlacementsNoScreenCanHoldAreSkipped) {
    // Has to run before Instantiate, which creates the components from the type names written in
    // the prefab's text.
    ui::RegisterComponents(ComponentRegistry::Get());
    const char* kFar = R"({
      "name": "far",
      "transform": {"position": [3e38, 3e38, 0], "scale": [1e30, 1e30, 1]},
      "components": [{"type": "UILabel", "text": "far", "width": 50, "height": 20}],
      "children": [
        {"name": "hit", "transform": {"position": [-3e38, 0, 0]},
         "components": [{"type": "UILabel", "text": "x", "width": 10, "height": 10},
                        {"type": "BoxCollider"}]}]
    })";
    Ref<Prefab> prefab = Prefab::FromJson("far", kFar);
    std::string error;
    Ref<GameObject> far = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(far) << error;
    // Under the parent's scale the offset becomes 1e20 * 1e30 = 1e50, beyond the largest float of
    // about 3.4e38, so the position overflows to infinity. The child "hit" goes the same way in
    // the negative direction with -3e38 * 1e30.
    uitest::UIFixture::Quad(far.get(), "tex", {1e20f, 0, 0}, 10, 10, 3, {0, 0, 255, 255});
    // Infinite and NaN placements made in code.
    uitest::UIFixture::Quad(root, "inf", {std::numeric_limits<float>::infinity(), 0, 0}, 10, 10, 3,
                            {0, 0, 255, 255});
    GameObject* nan = Child(root, "nan");
    // Every ordered comparison with NaN is false, so a test asking whether a corner lies outside
    // the screen would let this quad through, unlike the infinite one.
    nan->transform()->setLocalScale({std::numeric_limits<float>::quiet_NaN(), 1, 1});
    uitest::UIFixture::Quad(nan, "tex", {}, 10, 10, 3, {0, 0, 255, 255}, true);
    uitest::UIFixture::Quad(root, "good", {40, 40, 0}, 10, 10, 1, kRed);
    Frame();
    EXPECT_EQ(At(40, 40), kRed);
    EXPECT_EQ(At(0, 0), kBlack);
    // A lower bound, because the message accounts for four quads and leaves open whether the NaN
    // one is counted too.
    EXPECT_GE(r.stats().skipped, 4) << "the two labels, the far texture and the infinite one";
    UICamera::Invalidate();
    // A collider with infinite or NaN corners could pass for one that covers the whole screen, so
    // the centre and two opposite corners are probed.
    for (Vector2 px : {Px(0, 0), Px(-90, 90), Px(90, -90)})
        EXPECT_EQ(UICamera::Raycast(px), nullptr)
            << px.x << "," << px.y << " "
            << (UICamera::Raycast(px) ? UICamera::Raycast(px)->name() : "");
}

// A sprite name its atlas lacks draws nothing and is said once per atlas and name, however many
// sprites (list cells) carry it; an empty name is no mistake.
TEST_F(Draw, AMisspeltSpriteNameIsSaidOncePerAtlasAndName) {
    auto tex = uitest::SolidTexture(8, 8, {255, 0, 0, 255});
    Ref<Atlas> a(new Atlas("spell-a", tex, {{"hero", 0, 0, 8, 8}}));
    Ref<Atlas> b(new Atlas("spell-b", tex, {{"hero", 0, 0, 8, 8}}));
    // The rows vary one thing at a time: three cells share atlas and name and give one warning,
    // another name or another atlas gives its own, and the empty and the correct name give none.
    struct Case {
        const char* object;
        Atlas* atlas;
        const char* sprite;
    } cases[] = {
        {"cell0", a.get(), "heor"},    {"cell1", a.get(), "heor"}, {"cell2", a.get(), "heor"},
        {"other", a.get(), "villain"}, {"inB", b.get(), "heor"},   {"empty", a.get(), ""},
        {"good", a.get(), "hero"},
    };
    for (const Case& c : cases) {
        auto* s = Child(root, c.object)->AddComponent<UISprite>();
        // The count is kept in the atlas itself, so a Ref made from the raw pointer shares
        // ownership with a and b.
        s->atlas = Ref<Atlas>(c.atlas);
        s->spriteName = c.sprite;
        s->SetDimensions(10, 10);
    }
    std::vector<std::string> warnings;
    // The callback writes to the local vector, so the capture has to be removed below before that
    // vector goes out of scope.
    Log::SetCapture([&](LogLevel level, std::string_view t) {
        if (level == LogLevel::Warning) warnings.emplace_back(t);
    });
    Frame();
    // Nothing has changed since the first frame, so this one must add no warning.
    Frame();
    // Only the name changes, which makes a new pair of atlas and name. It is reported although
    // this cell's earlier mistake was covered by the warning for cell0.
    root->transform()->Find("cell1")->gameObject()->GetComponent<UISprite>()->spriteName = "heor2";
    Frame();
    Log::SetCapture(nullptr);
    EXPECT_EQ(r.stats().quads, 1) << "only the good sprite";
    // The whole list is compared, so order and number count as well as text: the first three come
    // in draw order from the first frame, each naming the first sprite that had the pair, and the
    // last one follows the renaming.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "UISprite on UI_Root/cell0: atlas spell-a has no sprite \"heor\"",
                            "UISprite on UI_Root/other: atlas spell-a has no sprite \"villain\"",
                            "UISprite on UI_Root/inB: atlas spell-b has no sprite \"heor\"",
                            "UISprite on UI_Root/cell1: atlas spell-a has no sprite \"heor2\""}));
}
