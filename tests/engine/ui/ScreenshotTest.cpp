// A small screen rendered offscreen and compared with the expected picture. Set
// SHELL_UPDATE_EXPECTED=1 to rewrite the expected PNG after a deliberate change (and look at it).
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "UITest.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UILabel.h"
#include "tests/support/Paths.h"

using namespace engine;

namespace {

std::string Expected() { return testsupport::SourceDir() + "/tests/engine/render/expected/ui_screen.png"; }

class Screenshot : public uitest::UIFixture {
protected:
    // 32 x 16 atlas: a 16 x 16 blue frame with a 4-pixel border around white, and a 16 x 16
    // yellow-over-red "flag" whose top half is yellow.
    Ref<Atlas> MakeAtlas() {
        std::vector<uint8_t> px(32 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = &px[(y * 32 + x) * 4];
                if (x < 16) {
                    bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
                    p[0] = border ? 30 : 255, p[1] = border ? 60 : 255, p[2] = 255, p[3] = 255;
                } else {
                    bool top = y < 8;
                    p[0] = 255, p[1] = top ? 220 : 0, p[2] = 0, p[3] = (x - 16 + y) % 5 == 0 ? 0 : 255;
                }
            }
        Ref<Texture2D> tex(new Texture2D(32, 16));
        tex->SetPixels(32, 16, px);
        return Ref<Atlas>(new Atlas("ui", tex, {{"frame", 0, 0, 16, 16, 4, 4, 4, 4}, {"flag", 16, 0, 16, 16}}));
    }
    Ref<Texture2D> Gradient() {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = &px[(y * 16 + x) * 4];
                p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16), p[2] = 128, p[3] = 255;
            }
        Ref<Texture2D> t(new Texture2D(16, 16));
        t->SetPixels(16, 16, px);
        return t;
    }
};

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
    flag->transform()->setLocalScale({-2, 2, 1});
    auto* tex = Child(panel->gameObject(), "tex", {50, -40, 0})->AddComponent<UITexture>();
    tex->mainTexture = Gradient();
    tex->SetDimensions(48, 48);
    tex->transform()->setLocalEulerAngles({0, 0, 20});
    tex->setAlpha(0.8f);
    auto* label = Child(panel->gameObject(), "label", {-40, -40, 0})->AddComponent<UILabel>();
    label->setFontSize(22);
    label->SetDimensions(110, 60);
    label->setText("中文[ff4040]标签[-]\nOK");
    label->setDepth(5);

    SoftwareRenderer r(kW, kH);
    UIDrawList list;
    r.BeginFrame(Color(0.1f, 0.1f, 0.1f, 1));
    list.Draw(r);
    r.EndFrame();
    auto out = std::filesystem::temp_directory_path() / ("ui_screen_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(r.SaveScreenshot(out.string()));
    if (std::getenv("SHELL_UPDATE_EXPECTED")) {
        std::filesystem::copy_file(out, Expected(), std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "expected picture rewritten: " << Expected();
    }
    Bitmap got, want;
    ASSERT_TRUE(ReadPng(out.string(), got));
    ASSERT_TRUE(ReadPng(Expected(), want)) << "missing " << Expected();
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Small tolerance: glyph edges may differ by a shade between font library builds.
    long off = 0;
    double total = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        int d = std::abs(int(got.pixels[i]) - int(want.pixels[i]));
        total += d;
        off += d > 24;
    }
    EXPECT_LT(total / got.pixels.size(), 0.5) << "mean difference per channel";
    EXPECT_LT(off, static_cast<long>(got.pixels.size() / 200)) << "channels off by more than 24";
    std::filesystem::remove(out);
}

}  // namespace
