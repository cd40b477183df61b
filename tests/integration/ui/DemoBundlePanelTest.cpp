// The packed demo content through a player's whole launch: its script opens a panel from a
// bundle with UIManager, and the panel's LuaBaseGUI reaches its behaviour.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProcess.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoBundlePanel, ContentScriptOpensABundledPanelWithItsBehaviour) {
    fs::path dir = fs::temp_directory_path() / ("demopanel-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string bin = SHELL_BIN_DIR;
    std::string packed = (dir / "content").string();
    testsupport::RunResult r = testsupport::RunCommand(
        bin + "/shell-pack " + std::string(SHELL_SOURCE_DIR) + "/demo/content " + packed);
    ASSERT_EQ(r.status, 0) << r.output;
    r = testsupport::RunCommand("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + bin +
                                "/shell --headless --fast --frames 60 --packaged " + packed +
                                "/StreamingAssets --set content.url=file://" + packed + " --data " +
                                (dir / "data").string());
    const std::string& out = r.output;
    EXPECT_EQ(r.status, 0) << out;
    EXPECT_NE(out.find("content: main started"), std::string::npos) << out;
    EXPECT_NE(out.find("demo: login panel behaviour ready"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed: "), std::string::npos) << out;
    fs::remove_all(dir);
}

}  // namespace
