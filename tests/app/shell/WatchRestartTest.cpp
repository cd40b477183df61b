// The debug-mode edit loop run in-process (RunShell): a script edit seen by the watcher restarts
// the scripts with what the old ones made gone, a failed start shows its error instead of the
// start-up text, and a start fixed by a later edit ends the launch as a success.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/Launcher.h"
#include "engine/core/Player.h"
#include "engine/ui/UILabel.h"
#include "shell/net/NetManager.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class WatchRestartTest : public ::testing::Test {
protected:
    // The scripts (tests/app/shell/watch): a panel whose behaviour sets its button's click in
    // Awake (a second ShowUI of an existing panel runs no Awake), a listener added to a boot
    // object, a root object, a delayed call, a pooled effect and a network error handler. Each
    // generation reports what it finds of the earlier one before it makes its own.
    void SetUp() override {
        fs::path source = fs::path(testsupport::SourceDir()) / "tests/app/shell/watch";
        fs::create_directories(lua / "panels");
        fs::copy_file(source / "StartUp.lua", lua / "StartUp.lua");
        fs::copy_file(source / "panels" / "TapPanel.lua", lua / "panels" / "TapPanel.lua");
        fs::copy(source / "Resources", resources, fs::copy_options::recursive);
    }
    // A headless debug launch of `frames` frames on the fixed clock; `atFrame` runs at the end
    // of every frame with the number of that frame in this launch (1 first).
    int Launch(bool watch, long frames, std::function<void(long)> atFrame = nullptr) {
        ShellOptions o;
        o.debug = true;
        o.watch = watch;
        o.headless = true;
        o.fast = true;
        o.frames = frames;
        o.data = (state.root / "data").string();
        o.packaged = state.packaged.string();
        o.sets = {"lua.dev_dirs=" + lua.string(), "resources.dev_dirs=" + resources.string()};
        LaunchHooks hooks;
        long frame = 0;
        hooks.onFrame = [&](engine::Player&) {
            if (atFrame) atFrame(++frame);
        };
        return RunShell(o, hooks);
    }
    size_t Count(const std::string& part) const { return log.Count(part); }
    std::string Log() const {
        std::string all;
        for (auto& l : log.Formatted()) all += l + "\n";
        return all;
    }

    testsupport::ShellState state{"watch"};
    testsupport::LogCapture log;
    fs::path lua = state.root / "lua";
    fs::path resources = state.root / "resources";
};

TEST_F(WatchRestartTest, ARestartStartsFromNothingTheOldScriptsMade) {
    Write(lua / "Gen.lua", "return 1");
    std::string handlerError;
    int status = Launch(true, 90, [&](long frame) {
        if (frame == 5) Write(lua / "Gen.lua", "return 2");  // seen by the watcher next frame
        if (frame == 89) try {
                Game::NetManager::Instance()->DoErrorHandler(7);
            } catch (const std::exception& e) {
                handlerError = e.what();
            }
    });
    EXPECT_EQ(handlerError, "") << "the old scripts' network error handler was kept";
    EXPECT_EQ(status, 0) << Log();
    ASSERT_EQ(Count("watch: changed " + (lua / "Gen.lua").string() + ": restarting"), 1u) << Log();
    const char* fresh = "found panel false, top children 0, listener false, root false, pool 0";
    EXPECT_EQ(Count(std::string("watchtest: gen 1 ") + fresh), 1u) << Log();
    EXPECT_EQ(Count(std::string("watchtest: gen 2 ") + fresh), 1u) << Log();
    // The new scripts' panel answers the tap; nothing of the old ones runs any more.
    EXPECT_EQ(Count("watchtest: tapped the panel of gen 2"), 1u) << Log();
    EXPECT_EQ(Count("watchtest: gen 2 delayed call"), 1u) << Log();
    for (const char* old : {"tapped the panel of gen 1", "gen 1 delayed call", "error handler"})
        EXPECT_EQ(Count(old), 0u) << old << "\n" << Log();
    EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty()) << Log();
}

TEST_F(WatchRestartTest, AStartFixedByAnEditEndsTheLaunchAsASuccess) {
    Write(lua / "Gen.lua", "return (");
    bool tipShown = false;
    int status = Launch(true, 40, [&](long frame) {
        if (frame == 2) tipShown = UITip::Ins() != nullptr;
        if (frame == 5) Write(lua / "Gen.lua", "return 2");
    });
    EXPECT_TRUE(tipShown) << "the syntax error is shown in the tip\n" << Log();
    EXPECT_EQ(Count("watchtest: gen 2 found panel false"), 1u) << Log();
    EXPECT_EQ(status, 0) << Log();
    EXPECT_EQ(Count("start-up stopped"), 0u) << Log();
}

TEST_F(WatchRestartTest, AStartNeverFixedStillEndsTheLaunchAsAFailure) {
    Write(lua / "Gen.lua", "return (");
    EXPECT_EQ(Launch(true, 20), 1) << Log();
}

// Debug mode checks no version: a script that fails at the first start leaves the progress
// panel without its start-up text and shows its error in the tip, with or without --watch.
TEST_F(WatchRestartTest, AFailedFirstStartShowsTheErrorInsteadOfTheProgressText) {
    for (bool watch : {false, true}) {
        log.Clear();
        Write(lua / "Gen.lua", "return (");
        std::string progress = "(none)", tip = "(none)";
        int status = Launch(watch, 10, [&](long frame) {
            if (frame != 9) return;
            UIProgressPanel* panel = UIProgressPanel::Ins();
            progress = panel && panel->lblInfo ? panel->lblInfo->text() : "(none)";
            tip = UITip::Ins() && UITip::Ins()->label() ? UITip::Ins()->label()->text() : "(none)";
        });
        EXPECT_EQ(status, 1) << Log();
        EXPECT_EQ(progress, "") << "watch " << watch;
        EXPECT_NE(tip.find("Gen.lua:1: unexpected symbol"), std::string::npos)
            << "watch " << watch << ": " << tip << "\n"
            << Log();
        EXPECT_EQ(tip.find('\n'), std::string::npos) << "one line on screen: " << tip;
        EXPECT_TRUE(log.Logged(engine::LogLevel::Error, "LuaManager.Init failed: ")) << Log();
    }
}

}  // namespace
