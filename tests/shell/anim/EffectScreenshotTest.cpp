// A demo effect drawn offscreen at a chosen frame and compared with the expected picture: three
// actions (a turning, mirrored sprite; a half-transparent bar with an empty frame; an action
// replaced by a texture). SHELL_UPDATE_EXPECTED=1 rewrites the picture after a deliberate
// change (look at it before committing).
#include <cstdlib>

#include "AnimTest.h"
#include "engine/render/Image.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "tests/support/PngCompare.h"

using namespace animtest;

namespace {

const std::string kExpected =
    std::string(SHELL_SOURCE_DIR) + "/tests/shell/anim/expected/effect_frame2.png";
constexpr int kW = 160, kH = 120;

// 32 x 16: "quad" a 16 x 16 square of four coloured quarters (red top-left, green top-right,
// blue bottom-left, white bottom-right), "bar" an 8 x 12 yellow bar with a dark top stripe.
Ref<Atlas> DemoAtlas() {
    std::vector<uint8_t> px(32 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[(y * 32 + x) * 4];
            if (x < 16) {
                bool top = y < 8, left = x < 8;
                p[0] = (top && left) || (!top && !left) ? 255 : 0;
                p[1] = (top && !left) || (!top && !left) ? 255 : 0;
                p[2] = !top ? 255 : 0;
                p[3] = 255;
            } else if (x < 24 && y < 12) {
                bool stripe = y < 3;
                p[0] = stripe ? 60 : 255, p[1] = stripe ? 40 : 220, p[2] = 0, p[3] = 255;
            }
        }
    Ref<Texture2D> tex(new Texture2D(32, 16));
    tex->SetPixels(32, 16, px);
    return Ref<Atlas>(new Atlas("demo", tex, {{"quad", 0, 0, 16, 16}, {"bar", 16, 0, 8, 12}}));
}

std::string Quad(int n, int rot, int x, int flip) {
    return "{\"frame\":" + std::to_string(n) +
           ",\"bitmapName\":\"quad\",\"rotation\":" + std::to_string(rot) +
           ",\"scaleX\":2,\"scaleY\":2,\"position\":\"" + std::to_string(x) +
           ",-10\",\"flipX\":" + std::to_string(flip) + "}";
}

const std::string kDemo =
    "{\"spin_0\":{\"0\":" + Quad(0, 0, -50, 0) + ",\"1\":" + Quad(1, 30, -40, 0) +
    ",\"2\":" + Quad(2, 60, -30, 1) + ",\"3\":" + Quad(3, 90, -20, 0) +
    R"(},"bar_1":{"0":{"frame":0,"bitmapName":"bar","rotation":0,"scaleX":3,"scaleY":3,"position":"20,0"},
  "1":{"frame":1,"isEmpty":true},
  "2":{"frame":2,"bitmapName":"bar","rotation":-15,"scaleX":3,"scaleY":3,"position":"30,5","alpha":0.5},
  "3":{"frame":3,"bitmapName":"bar","rotation":0,"scaleX":1,"scaleY":1,"position":"0,0"}},
 "tex_2":{"0":{"frame":0,"bitmapName":"quad","rotation":0,"scaleX":1,"scaleY":1,"position":"55,30"},
  "1":{"frame":1,"bitmapName":"quad","rotation":45,"scaleX":1.5,"scaleY":1.5,"position":"55,30"},
  "2":{"frame":2,"bitmapName":"quad","rotation":45,"scaleX":1.5,"scaleY":1.5,"position":"60,30"},
  "3":{"frame":3,"bitmapName":"quad","rotation":0,"scaleX":1,"scaleY":1,"position":"0,0"}}})";

class EffectScreenshot : public AnimFixture {};

TEST_F(EffectScreenshot, FrameTwoOfTheDemoEffectMatchesTheExpectedPicture) {
    Screen::width = kW;
    Screen::height = kH;
    // The replacing texture: a 12 x 12 checker, from the built-in resources in debug mode.
    Bitmap checker(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* p = checker.at(x, y);
            bool dark = ((x / 3) + (y / 3)) % 2 == 0;
            p[0] = dark ? 20 : 240, p[1] = dark ? 120 : 240, p[2] = dark ? 160 : 240, p[3] = 255;
        }
    fs::create_directories(dir / "Resources" / "Textures");
    ASSERT_TRUE(WritePng((dir / "Resources" / "Textures" / "checker.png").string(), checker));
    AppConst::DebugMode = true;

    GameObject* root = Object("UI_Root");
    root->AddComponent<UIRoot>()->manualHeight = kH;
    root->AddComponent<UIPanel>();
    auto e = EffectData::MakeUIEffect("demo/effect", 5);
    EffectData::ResetActions(*e, std::optional<std::string_view>(kDemo));
    e->replaceImage("tex_2", "Textures/checker.png");
    GameObject* go = Object("demo", root);
    auto* q = go->AddComponent<ActionQueue>();
    q->preSetAtlas = DemoAtlas();
    q->InitData(nullptr, nullptr, e, false);
    int shown = -1;
    q->SetOnEnterFrameCallback([&](int f) { shown = f; });
    for (int i = 0; i < 60 && shown < 2; ++i) Frames(1);
    ASSERT_EQ(shown, 2);

    SoftwareRenderer r(kW, kH, 1);
    UIDrawList list;
    r.BeginFrame(Color(0.15f, 0.15f, 0.2f, 1));
    list.Draw(r);
    r.EndFrame();
    auto out = fs::temp_directory_path() / ("effect_frame2_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(r.SaveScreenshot(out.string()));
    testsupport::ExpectPngMatches(out.string(), kExpected);
    fs::remove(out);
}

}  // namespace
