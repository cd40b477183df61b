// The start-up panel and the tip lie inside every screen from 320x480 to 1440x3200, portrait
// or landscape: every visible widget but the full-screen background is within the screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIWidget.h"
#include "shell/env/AppConst.h"
#include "shell/ui/StartScene.h"
#include "shell/ui/UIManager.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Hides engine::Screen inside this namespace, which is why the test spells out the engine's own
// one in full.
struct Screen {
    int w, h;
};

// World coordinates have their origin at the centre of the screen, so comparing absolute values
// with the half sizes covers both sides at once. Half a unit of slack absorbs rounding. Only a
// "bg" directly under the root is skipped; a widget of that name deeper down is still checked.
void ExpectInside(GameObject* root, float halfW, float halfH, const std::string& where) {
    for (UIWidget* w : root->GetComponentsInChildren<UIWidget>()) {
        if (w->gameObject()->name() == "bg" &&
            w->gameObject()->transform()->parent() == root->transform())
            continue;  // the background fills the screen height and may overhang the sides
        Vector3 c[4];
        w->worldCorners(c);
        for (const Vector3& p : c) {
            EXPECT_LE(std::abs(p.x), halfW + 0.5f)
                << where << ": " << w->gameObject()->name() << " x " << p.x;
            EXPECT_LE(std::abs(p.y), halfH + 0.5f)
                << where << ": " << w->gameObject()->name() << " y " << p.y;
        }
    }
}

// Runs ten screen sizes twice: first with the built-in templates, then with both data paths
// pointing at an empty directory, so that the panel and the tip have to come up without a
// template. The paths and the screen size are global, hence the copies taken first and put back at
// the end.
TEST(StartupLayout, PanelAndTipFitEveryScreen) {
    std::string savedData = Application::dataPath, savedPackaged = Application::streamingAssetsPath;
    int savedW = engine::Screen::width, savedH = engine::Screen::height;
    fs::path empty = fs::temp_directory_path() / ("layout-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    Application::dataPath = SHELL_BIN_DIR;  // the built-in templates
    Application::streamingAssetsPath = empty.string();
    ui::RegisterComponents(ComponentRegistry::Get());
    const Screen screens[] = {{320, 480}, {360, 640}, {720, 1280}, {1080, 2400}, {1440, 3200},
                              {480, 320}, {640, 360}, {1024, 768}, {2400, 1080}, {3200, 1440}};
    for (bool fallback : {false, true}) {
        if (fallback) Application::dataPath = empty.string();  // no built-in template either
        for (const Screen& s : screens) {
            std::string where =
                std::to_string(s.w) + "x" + std::to_string(s.h) + (fallback ? " (fallback)" : "");
            // A fresh scene for each size, so no widget laid out for the previous screen is left
            // to be measured.
            engine::Scene scene;
            engine::Screen::width = s.w;
            engine::Screen::height = s.h;
            // Drops cached templates. Otherwise the fallback pass could be served from what the
            // first pass loaded and would not test the fallback.
            Resources::UnloadAll();
            StartScene::BuildUIRoot(s.w, s.h);
            UIProgressPanel::Show();
            // An ASSERT because the lines below dereference the panel.
            ASSERT_NE(UIProgressPanel::Ins(), nullptr);
            // A full bar and a long message make the panel's content wide, which is the case most
            // likely to leave a narrow screen.
            UIProgressPanel::Ins()->SetProgress(
                10, 10, "Downloading the update files of this version: ", true);
            UITip::Show("The network is not available, please check it and enter again", "Exit",
                        nullptr);
            // Widgets are measured in UI units, not pixels, so the width follows from the active
            // height and the aspect ratio. An active height of 960 on 320x480 would give 960 * 320
            // / 480 = 640, and corners up to 320.5 and 480.5 from the centre would pass. h is a
            // float, so no integer division takes place.
            float h = static_cast<float>(UIRoot::Current()->activeHeight());
            float w = h * s.w / s.h;
            ExpectInside(UIProgressPanel::Ins()->gameObject(), w / 2, h / 2, where + " panel");
            ExpectInside(UITip::Ins()->gameObject(), w / 2, h / 2, where + " tip");
            // The background covers the screen height.
            Vector3 c[4];
            UIProgressPanel::Ins()
                ->gameObject()
                ->transform()
                ->Find("bg")
                ->gameObject()
                ->GetComponent<UIWidget>()
                ->worldCorners(c);
            // Corners 0 and 1 are the lower and upper end of one side, so their difference in y is
            // the height of the background.
            EXPECT_NEAR(c[1].y - c[0].y, h, 1.0f) << where;
            scene.Clear();
        }
    }
    // Unloaded while the paths still point at this test's directories, so that nothing cached from
    // them reaches a later test.
    Resources::UnloadAll();
    Application::dataPath = savedData;
    Application::streamingAssetsPath = savedPackaged;
    engine::Screen::width = savedW;
    engine::Screen::height = savedH;
    fs::remove_all(empty);
}

}  // namespace
