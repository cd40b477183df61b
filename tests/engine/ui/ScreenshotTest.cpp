// A small screen rendered offscreen and compared with the expected picture. Set
// SHELL_UPDATE_EXPECTED=1 to rewrite the expected PNG after a deliberate change (and look at it).
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "UITest.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIToggle.h"
#include "tests/support/Paths.h"
#include "tests/support/PngCompare.h"

using namespace engine;

namespace {

// Builds UI trees on textures generated in code, draws them once into a software renderer and
// compares the saved PNG with one kept in the source tree. No player or frame loop is involved, so
// whatever a frame would do, such as anchoring, waking a toggle or refreshing an input's label, is
// called by hand before drawing. The drawing order is BeginFrame, UIDrawList::Draw, EndFrame, then
// the screenshot.
std::string Expected() {
    return testsupport::SourceDir() + "/tests/engine/render/expected/ui_screen.png";
}

class Screenshot : public uitest::UIFixture {
protected:
    // 32 x 16 atlas: a 16 x 16 blue frame with a 4-pixel border around white, and a 16 x 16
    // yellow-over-red "flag" whose top half is yellow.
    Ref<Atlas> MakeAtlas() {
        // Four bytes a pixel, red, green, blue and alpha, row after row; the pixel at (x, y)
        // starts at (y * 32 + x) * 4.
        std::vector<uint8_t> px(32 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = &px[(y * 32 + x) * 4];
                if (x < 16) {
                    // Leaves an 8 x 8 white middle, from 4 to 11 each way. The width of 4 matches
                    // the borders given to the atlas below, so slicing stretches the white and
                    // keeps the blue edge's thickness.
                    bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
                    p[0] = border ? 30 : 255, p[1] = border ? 60 : 255, p[2] = 255, p[3] = 255;
                } else {
                    bool top = y < 8;
                    // Every fifth diagonal is fully transparent, beginning with the top-left
                    // pixel. The slanted holes make a mirrored or turned flag look different, and
                    // they exercise alpha.
                    p[0] = 255, p[1] = top ? 220 : 0, p[2] = 0,
                    p[3] = (x - 16 + y) % 5 == 0 ? 0 : 255;
                }
            }
        Ref<Texture2D> tex(new Texture2D(32, 16));
        tex->SetPixels(32, 16, px);
        return Ref<Atlas>(
            new Atlas("ui", tex, {{"frame", 0, 0, 16, 16, 4, 4, 4, 4}, {"flag", 16, 0, 16, 16}}));
    }
    Ref<Texture2D> Gradient() {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = &px[(y * 16 + x) * 4];
                // Red grows with x and green with y, so a flip or rotation changes the picture.
                // The largest value is 15 * 16 = 240, which fits a byte.
                p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16),
                p[2] = 128, p[3] = 255;
            }
        Ref<Texture2D> t(new Texture2D(16, 16));
        t->SetPixels(16, 16, px);
        return t;
    }
};

// Compares a rendered frame with tests/engine/render/expected/NAME.png.
void ExpectPicture(SoftwareRenderer& r, const std::string& name) {
    const std::string expected =
        std::string(SHELL_SOURCE_DIR) + "/tests/engine/render/expected/" + name + ".png";
    auto out =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()) + ".png");
    // A failed ASSERT returns from this helper only, so the comparison is skipped but the calling
    // test carries on.
    ASSERT_TRUE(r.SaveScreenshot(out.string()));
    testsupport::ExpectPngMatches(out.string(), expected);
    std::filesystem::remove(out);
}

TEST_F(Screenshot, SpriteTextureAndChineseLabelMatchTheExpectedPicture) {
    Ref<Atlas> atlas = MakeAtlas();
    UIPanel* panel = Panel("panel", 1);
    auto* frame = Child(panel->gameObject(), "frame", {-40, 40, 0})->AddComponent<UISprite>();
    frame->atlas = atlas;
    frame->spriteName = "frame";
    frame->type = UISprite::Type::Sliced;
    frame->SetDimensions(100, 60);
    auto* flag = Child(panel->gameObject(), "flag", {40, 40, 0})->AddComponent<UISprite>();
    flag->atlas = atlas;
    flag->spriteName = "flag";
    flag->MakePixelPerfect();
    // Applied after the sprite has taken its own 16 x 16, this gives 32 x 32 units mirrored left
    // to right. A negative scale reverses the corner order, and the quad must still be drawn.
    flag->transform()->setLocalScale({-2, 2, 1});
    auto* tex = Child(panel->gameObject(), "tex", {50, -40, 0})->AddComponent<UITexture>();
    tex->mainTexture = Gradient();
    tex->SetDimensions(48, 48);
    tex->transform()->setLocalEulerAngles({0, 0, 20});
    tex->setAlpha(0.8f);
    auto* label = Child(panel->gameObject(), "label", {-40, -40, 0})->AddComponent<UILabel>();
    label->setFontSize(22);
    label->SetDimensions(110, 60);
    // Covers glyphs outside ASCII, a colour change within a line and a line break in one label.
    label->setText("中文[ff4040]标签[-]\nOK");
    label->setDepth(5);

    SoftwareRenderer r(kW, kH);
    // The list is handed neither scene nor panel; it finds the live UI itself.
    UIDrawList list;
    r.BeginFrame(Color(0.1f, 0.1f, 0.1f, 1));
    list.Draw(r);
    r.EndFrame();
    auto out =
        std::filesystem::temp_directory_path() / ("ui_screen_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(r.SaveScreenshot(out.string()));
    testsupport::ExpectPngMatches(out.string(), Expected());
    std::filesystem::remove(out);
}

// The toolkit's widgets on one screen, laid out by anchors and a grid, at a small phone's size
// and a large one's: the same layout at three times the pixels.
TEST_F(Screenshot, WidgetsAtTwoScreenSizes) {
    // With a root height of 640 the scale is 640 / 640 = 1 for the first size and 1920 / 640 = 3
    // for the second. Both are then 360 units wide, since 1080 / 3 = 360.
    struct Size {
        int w, h;
    } sizes[] = {{360, 640}, {1080, 1920}};
    for (Size size : sizes) {
        // The framework has already run SetUp once, and the second pass still has the first one's
        // widgets. Clearing and setting up again gives both passes the same start and keeps old
        // widgets out of the picture.
        scene.Clear();
        SetUp();
        // Set after SetUp, so the fixture's own screen size does not replace it, and before the
        // anchors, which measure against it.
        Screen::width = size.w, Screen::height = size.h;
        root->GetComponent<UIRoot>()->manualHeight = 640;
        Ref<Atlas> atlas = MakeAtlas();
        UIPanel* panel = Panel("panel", 1);
        // A title bar across the top, 20 units in from the sides.
        auto* bar = Child(panel->gameObject(), "bar")->AddComponent<UISprite>();
        bar->atlas = atlas, bar->spriteName = "frame", bar->type = UISprite::Type::Sliced;
        bar->setHeight(60);
        auto* anchor = bar->gameObject()->AddComponent<UIAnchor>();
        // Left and right together stretch the bar to 360 - 20 - 20 = 320 units. With just the top
        // set vertically, it keeps its height of 60.
        anchor->left = {true, 0, 20}, anchor->right = {true, 1, -20}, anchor->top = {true, 1, -20};
        anchor->UpdateAnchors();
        auto* title = Child(bar->gameObject(), "title")->AddComponent<UILabel>();
        title->setFontSize(28);
        title->SetDimensions(300, 50);
        title->effectStyle = UILabel::Effect::Outline;
        title->setText("[b]Heroes[/b] [u]42[/u]");
        title->setDepth(2);
        // A button, pressed look.
        auto* btn = Child(panel->gameObject(), "btn", {-80, 150, 0})->AddComponent<UISprite>();
        btn->atlas = atlas, btn->spriteName = "frame", btn->type = UISprite::Type::Sliced;
        btn->SetDimensions(140, 56);
        btn->gameObject()->AddComponent<BoxCollider>();
        // The state is set directly, as no pointer is simulated here.
        btn->gameObject()->AddComponent<UIButton>()->SetState(UIButton::State::Pressed);
        // Two toggles, the second on.
        for (int i = 0; i < 2; ++i) {
            auto* box =
                Child(panel->gameObject(), "t" + std::to_string(i), {60.0f + 60 * i, 150, 0})
                    ->AddComponent<UISprite>();
            box->atlas = atlas, box->spriteName = "frame", box->type = UISprite::Type::Sliced;
            box->SetDimensions(40, 40);
            auto* mark = Child(box->gameObject(), "mark")->AddComponent<UISprite>();
            mark->atlas = atlas, mark->spriteName = "flag";
            mark->SetDimensions(24, 24);
            mark->setDepth(1);
            auto* t = box->gameObject()->AddComponent<UIToggle>();
            t->activeSprite = Ref<UIWidget>(mark);
            t->startsActive = i == 1;
            // Called once the mark and the starting state are set, so the mark is shown or hidden
            // to match before the picture is drawn.
            t->Awake();
        }
        // A bar three quarters full and a radial cooldown a third gone.
        auto* track = Child(panel->gameObject(), "track", {0, 60, 0})->AddComponent<UISprite>();
        track->atlas = atlas, track->spriteName = "frame", track->type = UISprite::Type::Sliced;
        track->SetDimensions(300, 24);
        auto* fill = Child(track->gameObject(), "fill")->AddComponent<UITexture>();
        fill->mainTexture = Gradient();
        // Four units less than the track on each side, which leaves the frame's blue border
        // visible around it.
        fill->SetDimensions(292, 16);
        fill->setDepth(1);
        auto* progress = track->gameObject()->AddComponent<UIProgressBar>();
        progress->foregroundWidget = Ref<UIWidget>(fill);
        progress->setValue(0.75f);
        auto* cd = Child(panel->gameObject(), "cooldown", {0, -40, 0})->AddComponent<UISprite>();
        cd->atlas = atlas, cd->spriteName = "flag", cd->type = UISprite::Type::Filled;
        cd->fillDirection = UIFillDirection::Radial360;
        // The float divisor matters: 2 / 3 in integers is 0 and would leave the cooldown empty.
        cd->fillAmount = 2 / 3.0f;
        cd->SetDimensions(120, 120);
        // An input showing its hint, and a grid of nine icons.
        GameObject* field = Child(panel->gameObject(), "field", {0, -150, 0});
        auto* hint = Child(field, "label")->AddComponent<UILabel>();
        hint->setFontSize(24);
        hint->SetDimensions(300, 40);
        // The input is not told which label to use. The label is a child made beforehand, so it is
        // there to be found, and with no text entered UpdateLabel shows the hint.
        field->AddComponent<UIInput>()->defaultText = "[i]Your name[/i]";
        field->GetComponent<UIInput>()->UpdateLabel();
        GameObject* gridGo = Child(panel->gameObject(), "grid", {-50, -195, 0});
        for (int i = 0; i < 9; ++i) {
            auto* icon = Child(gridGo, "icon" + std::to_string(i))->AddComponent<UITexture>();
            icon->mainTexture = Gradient();
            icon->SetDimensions(44, 44);
        }
        auto* grid = gridGo->AddComponent<UIGrid>();
        // Three columns at -50, 0 and 50, centred on the screen. The rows lie at -195, -245 and
        // -295, so the lowest icons end at -317, just inside the bottom edge at -320.
        grid->cellWidth = grid->cellHeight = 50, grid->maxPerLine = 3;
        grid->Reposition();

        SoftwareRenderer r(size.w, size.h);
        UIDrawList list;
        r.BeginFrame(Color(0.12f, 0.12f, 0.16f, 1));
        list.Draw(r);
        r.EndFrame();
        // The size is part of the name, so each pass has its own expected file, such as
        // ui_widgets_360x640.png.
        ExpectPicture(r, "ui_widgets_" + std::to_string(size.w) + "x" + std::to_string(size.h));
        // The same layout: the bar spans the screen less its margins at either size.
        EXPECT_EQ(bar->width(), 360 - 40) << "both screens are 360 units wide";
    }
}

}  // namespace
