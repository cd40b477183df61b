// The wiring table over a launch: the launcher fills every hook that it owns before the start
// scene exists, and its take-down leaves every hook empty, whether the scripts started or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/Launcher.h"
#include "shell/env/AppConst.h"
#include "shell/env/Wiring.h"
#include "shell/update/HotUpdate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;

namespace {

TEST(WiringTest, TheLaunchFillsTheTableAndItsReleaseEmptiesEveryHook) {
    struct Case {
        const char* label;
        const char* startUp;  // the StartUp module; null: none (the start-up fails)
        int status;
    } cases[] = {
        {"scripts started", "function main() print('wiringtest: main') end", 0},
        {"no StartUp module", nullptr, 1},
    };
    // Every hook but the effects' atlas, whose empty default is the built-in atlas.
    std::vector<std::string> launcherOwned = Wiring::Names();
    std::erase(launcherOwned, "effectAtlas");
    for (const Case& c : cases) {
        testsupport::ShellState state{"wiring"};
        testsupport::LogCapture log;
        fs::path lua = state.root / "lua";
        fs::create_directories(lua);
        if (c.startUp) std::ofstream(lua / "StartUp.lua") << c.startUp;
        ShellOptions o;
        o.debug = true;
        o.headless = true;
        o.fast = true;
        o.frames = 5;
        o.data = (state.root / "data").string();
        o.packaged = state.packaged.string();
        o.sets = {"lua.dev_dirs=" + lua.string()};
        std::vector<std::string> during;
        std::string url, updateUrl;
        LaunchHooks hooks;
        hooks.onStart = [&](engine::Player&) {
            during = Wiring::Get().SetHooks();
            url = AppConst::WebUrl();
            updateUrl = HotUpdate::WebUrl();
        };
        EXPECT_EQ(RunShell(o, hooks), c.status) << c.label;
        std::sort(during.begin(), during.end());
        std::sort(launcherOwned.begin(), launcherOwned.end());
        EXPECT_EQ(during, launcherOwned) << c.label;
        EXPECT_EQ(url, updateUrl) << c.label;
        EXPECT_FALSE(url.empty()) << c.label;
        EXPECT_EQ(Wiring::Get().SetHooks(), std::vector<std::string>{}) << c.label;
    }
}

}  // namespace
