#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "tests/shell/update/UpdateFixture.h"

class PanelTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        uiRoot = engine::GameObject::Create("UI_Root");
        UIProgressPanel::Show();
    }
    engine::Ref<engine::GameObject> uiRoot;
};

TEST_F(PanelTest, ShowBuildsThePanelUnderTheUiRoot) {
    UIProgressPanel& p = panel();
    EXPECT_EQ(p.gameObject()->name(), "UIProgress");
    EXPECT_EQ(p.transform()->parent(), uiRoot->transform());
    for (const char* child : {"bg", "labelWarn", "labelVersion", "barBg", "barBg/bar", "barBg/flag",
                              "inputWebUrl", "inputWebUrl/btnOk"})
        EXPECT_NE(p.transform()->Find(child), nullptr) << child;
    EXPECT_EQ(p.versionText, "version: 1.0.0");
    EXPECT_EQ(AppConst::Version, "99999");  // the bundle manager is still in packaged mode
    EXPECT_FALSE(p.transform()->Find("inputWebUrl")->gameObject()->activeSelf());
    float s = p.transform()->Find("bg")->localScale().x;
    EXPECT_FLOAT_EQ(s, static_cast<float>(engine::Screen::height) / 960.0f);
}

TEST_F(PanelTest, SetVersionTexts) {
    AssetbundleManager::streamingAssetMode = false;
    struct Case {
        const char* version;
        const char* shown;
        const char* recorded;
    } cases[] = {{"10000", "version: 1.0.0", "10000"}, {"12345", "version: 1.2.345", "12345"},
                 {"10203", "version: 1.0.203", "10203"}, {"", "version: 1.0.203", "10203"},
                 {"1.2", "version: 1.0.203", "10203"}};
    for (const Case& c : cases) {
        panel().SetVersion(c.version);
        EXPECT_EQ(panel().versionText, c.shown) << c.version;
        EXPECT_EQ(AppConst::Version, c.recorded) << c.version;
    }
}

TEST_F(PanelTest, SetProgressGeometry) {
    struct Case {
        int cur, max;
        bool showNum;
        const char* text;
        int width;
        float flagX;
    } cases[] = {
        {5, 3, false, "info", 485, 493},  {0, 10, false, "info", 0, 8},
        {3, 10, true, "info3/10", 145, 153.5f}, {5, 3, true, "info5/5", 485, 493},
        {0, 0, false, "info", 485, 493},
    };
    for (const Case& c : cases) {
        panel().SetProgress(c.cur, c.max, "info", c.showNum);
        EXPECT_EQ(panel().infoText, c.text);
        EXPECT_EQ(panel().barFillWidth, c.width) << c.cur << "/" << c.max;
        engine::Vector3 flag = panel().textureFlag->transform()->localPosition();
        EXPECT_FLOAT_EQ(flag.x, c.flagX);
        EXPECT_FLOAT_EQ(flag.y, 26);
        EXPECT_FALSE(std::isnan(flag.x));
    }
    panel().SetProgress("plain");
    EXPECT_EQ(panel().infoText, "plain");
}

TEST_F(PanelTest, UrlInputConfirmStartsTheFirstRunStep) {
    HotUpdate::IsSetUrl = true;
    HotUpdate::urlRoot = "http://typed";
    engine::DestroyImmediate(panel().gameObject());
    UIProgressPanel::Show();
    EXPECT_TRUE(panel().inputURL->activeSelf());
    EXPECT_EQ(panel().inputValue, "http://typed//Res");
    LocalState("10001", {});
    Serve("10001", {});
    boot = engine::GameObject::Create("GameManager");
    hot = boot->AddComponent<HotUpdate>();
    hot->CheckHotUpdate([this] { ++callbacks; });
    player.RunFrames(3);
    EXPECT_TRUE(events.empty());  // waits for the URL
    panel().inputValue = "";
    panel().OnConfirm();
    EXPECT_TRUE(events.empty());
    HotUpdate::urlRoot = "file://" + content.str();
    AppConst::channel = "QX";
    panel().inputValue = "http://elsewhere";
    panel().OnConfirm();
    player.RunFrames(3);
    EXPECT_FALSE(panel().inputURL->activeSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"LOAD", "LOAD_END"}));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(PanelTest, TipWithAndWithoutAction) {
    UITip::Show("", "", nullptr);
    UITip* plain = UITip::Ins();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->gameObject()->name(), "Tip");
    EXPECT_EQ(plain->transform()->parent(), uiRoot->transform());
    EXPECT_EQ(plain->desc, "A new version is available, please install it");
    EXPECT_EQ(plain->btnDesc, "OK");
    EXPECT_NE(plain->btnOk, nullptr);
    engine::Ref<engine::GameObject> plainGo = plain->gameObject();
    plain->OnClick();
    player.RunFrame();
    EXPECT_FALSE(plainGo);  // closed
    EXPECT_TRUE(engine::Application::quitRequested);
    engine::Application::quitRequested = false;

    int runs = 0;
    UITip::Show("Network error, please exit reentry", "Retry", [&] { ++runs; });
    UITip* withAction = UITip::Ins();
    EXPECT_EQ(withAction->desc, "Network error, please exit reentry");
    EXPECT_EQ(withAction->btnDesc, "Retry");
    engine::Ref<engine::GameObject> go = withAction->gameObject();
    withAction->OnClick();
    player.RunFrame();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(go);  // stays open
    EXPECT_FALSE(engine::Application::quitRequested);
}
