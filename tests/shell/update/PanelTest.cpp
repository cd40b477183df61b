#include <gtest/gtest.h>

#include <cmath>

#include "engine/asset/Resources.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIWidget.h"
#include "tests/shell/update/UpdateFixture.h"
#include "tests/support/Paths.h"

class PanelTest : public UpdateFixture {
protected:
    // The base SetUp comes first because it resets the statics and sets the folders. The root must
    // exist before Show, since the panel is expected under it.
    void SetUp() override {
        UpdateFixture::SetUp();
        uiRoot = engine::GameObject::Create("UI_Root");
        UIProgressPanel::Show();
    }
    // A failed ASSERT leaves only Click, so the calling test runs on. The handler is called
    // directly; whatever it defers needs a frame from the caller.
    static void Click(engine::GameObject* go) {
        ASSERT_NE(go, nullptr);
        auto* l = engine::UIEventListener::Get(go);
        ASSERT_TRUE(l->onClick);
        l->onClick(go);
    }
    engine::Ref<engine::GameObject> uiRoot;
};

TEST_F(PanelTest, ShowBuildsTheBuiltInPanelUnderTheUiRoot) {
    UIProgressPanel& p = panel();
    EXPECT_EQ(p.gameObject()->name(), "UIProgress");
    EXPECT_EQ(p.transform()->parent(), uiRoot->transform());
    for (const char* child : {"bg", "labelWarn", "labelVersion", "barBg", "barBg/bar", "barBg/flag",
                              "inputWebUrl", "inputWebUrl/btnOk"})
        EXPECT_NE(p.transform()->Find(child), nullptr) << child;
    ASSERT_NE(p.lblInfo, nullptr);
    ASSERT_NE(p.textureBar, nullptr);
    ASSERT_NE(p.textureFlag, nullptr);
    EXPECT_EQ(p.lblVersion->text(), "version: 1.0.0");
    EXPECT_EQ(AppConst::Version, "99999");  // the bundle manager is still in packaged mode
    EXPECT_FALSE(p.transform()->Find("inputWebUrl")->gameObject()->activeSelf());
    // The background fills the screen height: the built-in one is 960 high.
    auto* bg = p.transform()->Find("bg");
    EXPECT_EQ(bg->gameObject()->GetComponent<engine::UIWidget>()->height(), 960);
    EXPECT_FLOAT_EQ(bg->localScale().x, static_cast<float>(engine::Screen::height) / 960.0f);
    EXPECT_FLOAT_EQ(bg->localScale().z, 1);
    EXPECT_FALSE(Logged("no template")) << ::testing::PrintToString(log.Texts());
}

TEST_F(PanelTest, PackagedTemplateComesFirst) {
    std::string prefab = testsupport::ReadFile(testsupport::SourceDir() +
                                               "/resources/Resources/UIProgressPanel.prefab");
    size_t at = prefab.find("\"labelWarn\"");
    ASSERT_NE(at, std::string::npos);
    at = prefab.find("\"text\": \"\"", at);
    ASSERT_NE(at, std::string::npos);
    // The 10 characters replaced are the key with its quotes, the colon, the space and the empty
    // quotes.
    prefab.replace(at, 10, "\"text\": \"packaged\"");
    // Texture references resolve in the bundle that holds the template.
    std::string white =
        testsupport::ReadFile(testsupport::BinDir() + "/Resources/Textures/white.png");
    testsupport::MakeZip(
        packaged.path / "uiprogresspanel",
        {{"__bundle.json",
          R"({"assets":[{"name":"assets/prefabs/uiprogresspanel.prefab","type":"prefab"},)"
          R"({"name":"textures/white","type":"texture"}]})"},
         {"assets/prefabs/uiprogresspanel.prefab", prefab},
         {"textures/white", white}});
    // SetUp built its panel before this bundle existed, so it has to be built again to pick the
    // bundle up.
    engine::DestroyImmediate(panel().gameObject());
    UIProgressPanel::Show();
    ASSERT_NE(UIProgressPanel::Ins(), nullptr);
    EXPECT_EQ(panel().lblInfo->text(), "packaged") << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(panel().gameObject()->name(), "UIProgress");

    // A broken bundle falls back to the built-in template without a message to the player.
    testsupport::WriteFile(packaged.path / "uiprogresspanel", "not a bundle");
    engine::DestroyImmediate(panel().gameObject());
    UIProgressPanel::Show();
    ASSERT_NE(UIProgressPanel::Ins(), nullptr);
    EXPECT_EQ(panel().lblInfo->text(), "");
}

TEST_F(PanelTest, SetVersionTexts) {
    // While this switch is on, as the reset leaves it, AppConst::Version stays at 99999; the
    // recorded column needs it off.
    AssetbundleManager::streamingAssetMode = false;
    // The first digit, the second digit and the last three read as a number make the text: 12345
    // shows 1.2.345, 10000 shows 1.0.0. The last two rows are rejected and keep what the 10203 row
    // set, so the row order matters.
    struct Case {
        const char* version;
        const char* shown;
        const char* recorded;
    } cases[] = {{"10000", "version: 1.0.0", "10000"},
                 {"12345", "version: 1.2.345", "12345"},
                 {"10203", "version: 1.0.203", "10203"},
                 {"", "version: 1.0.203", "10203"},
                 {"1.2", "version: 1.0.203", "10203"}};
    for (const Case& c : cases) {
        panel().SetVersion(c.version);
        EXPECT_EQ(panel().lblVersion->text(), c.shown) << c.version;
        EXPECT_EQ(AppConst::Version, c.recorded) << c.version;
    }
}

TEST_F(PanelTest, SetProgressGeometry) {
    // A full bar is 485 wide and the flag sits 8 past its end. 3 of 10 gives 145.5: the width
    // drops the fraction, the flag keeps it, 145.5 + 8 = 153.5. When cur exceeds max, 5 of 3 reads
    // 5/5 and fills the bar; 0 of 0 also gives a full bar, not a NaN position.
    struct Case {
        int cur, max;
        bool showNum;
        const char* text;
        int width;
        float flagX;
    } cases[] = {
        {5, 3, false, "info", 485, 493},        {0, 10, false, "info", 0, 8},
        {3, 10, true, "info3/10", 145, 153.5f}, {5, 3, true, "info5/5", 485, 493},
        {0, 0, false, "info", 485, 493},
    };
    for (const Case& c : cases) {
        panel().SetProgress(c.cur, c.max, "info", c.showNum);
        EXPECT_EQ(panel().lblInfo->text(), c.text);
        EXPECT_EQ(panel().textureBar->width(), c.width) << c.cur << "/" << c.max;
        engine::Vector3 flag = panel().textureFlag->transform()->localPosition();
        EXPECT_FLOAT_EQ(flag.x, c.flagX);
        EXPECT_FLOAT_EQ(flag.y, 26);
        EXPECT_FALSE(std::isnan(flag.x));
    }
    panel().SetProgress("plain");
    EXPECT_EQ(panel().lblInfo->text(), "plain");
}

TEST_F(PanelTest, UrlInputConfirmStartsTheFirstRunStep) {
    HotUpdate::IsSetUrl = true;
    HotUpdate::urlRoot = "http://typed";
    engine::DestroyImmediate(panel().gameObject());
    UIProgressPanel::Show();
    ASSERT_NE(panel().inputURL, nullptr);
    EXPECT_FALSE(panel().inputURL->gameObject()->activeSelf()) << "until the update asks";
    LocalState("10001", {});
    Serve("10001", {});
    boot = engine::GameObject::Create("GameManager");
    hot = boot->AddComponent<HotUpdate>();
    hot->CheckHotUpdate([this] { ++callbacks; });
    player.RunFrames(3);
    EXPECT_TRUE(events.empty());  // waits for the URL
    // Asked for once the channel is read: the URL shown is the channel's.
    EXPECT_TRUE(panel().inputURL->gameObject()->activeSelf());
    EXPECT_EQ(panel().inputURL->value(), "http://typed/Res");
    panel().inputURL->setValue("");
    Click(panel().btnEnter);
    EXPECT_TRUE(events.empty());
    HotUpdate::urlRoot = "file://" + content.str();
    panel().inputURL->setValue("http://elsewhere");
    Click(panel().btnEnter);
    player.RunFrames(3);
    EXPECT_FALSE(panel().inputURL->gameObject()->activeSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"LOAD", "LOAD_END"}));
    EXPECT_EQ(callbacks, 1);
}

// Without a template anywhere the tip is built in code, and the warning names every place it
// looked: the packaged bundle and each folder of built-in resources.
TEST_F(PanelTest, AMissingTipTemplateNamesEveryPlaceSearched) {
    engine::Application::dataPath = packaged.path.string();  // no Resources folder
    std::string dev = (packaged.path / "dev").string();
    engine::Resources::SetExtraFolders({dev});
    log.Clear();
    UITip::Show("x", "", nullptr);
    engine::Resources::SetExtraFolders({});
    ASSERT_NE(UITip::Ins(), nullptr);
    std::string line = "no template Tip: no bundle " + engine::Application::streamingAssetsPath +
                       "/tip, not in " + packaged.path.string() + "/Resources, " + dev;
    EXPECT_TRUE(log.Logged(engine::LogLevel::Warning, line))
        << line << "\n"
        << ::testing::PrintToString(log.Texts());
}

TEST_F(PanelTest, TipWithAndWithoutAction) {
    UITip::Show("", "", nullptr);
    UITip* plain = UITip::Ins();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->gameObject()->name(), "Tip");
    EXPECT_EQ(plain->transform()->parent(), uiRoot->transform());
    EXPECT_EQ(plain->label()->text(), "A new version is available, please install it");
    EXPECT_EQ(plain->buttonLabel()->text(), "OK");
    // This reference turns false once the tip's object is destroyed, so it can be tested when
    // plain is no longer usable.
    engine::Ref<engine::GameObject> plainGo = plain->gameObject();
    Click(plain->btnOk);
    player.RunFrame();
    EXPECT_FALSE(plainGo);  // closed
    EXPECT_TRUE(engine::Application::quitRequested);
    // Cleared so that the last check speaks for the second tip alone.
    engine::Application::quitRequested = false;

    int runs = 0;
    UITip::Show("Network error, please exit reentry", "Retry", [&] { ++runs; });
    UITip* withAction = UITip::Ins();
    EXPECT_EQ(withAction->label()->text(), "Network error, please exit reentry");
    EXPECT_EQ(withAction->buttonLabel()->text(), "Retry");
    engine::Ref<engine::GameObject> go = withAction->gameObject();
    Click(withAction->btnOk);
    player.RunFrame();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(go);  // stays open
    EXPECT_FALSE(engine::Application::quitRequested);
}
