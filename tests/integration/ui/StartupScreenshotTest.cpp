// The start-up panel and the tip as a player first sees them (no content: the first-run
// extraction fails), captured headless at a small and a large phone screen and compared with
// the expected pictures. Set SHELL_UPDATE_EXPECTED=1 to rewrite them after a deliberate
// change (and look at them).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/Image.h"
#include "tests/support/PngCompare.h"

namespace fs = std::filesystem;

namespace {

class StartupScreenshot : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("startshot-" + std::to_string(::getpid()) + "-" + GetParam());
        fs::remove_all(dir);
        fs::create_directories(dir / "pkg");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Nothing bright on the screen's outer columns and bottom rows: no text or bar runs off it.
void ExpectClearEdges(const engine::Bitmap& b) {
    auto bright = [&](int x, int y) {
        const uint8_t* p = b.at(x, y);
        return p[0] + p[1] + p[2] > 3 * 90;
    };
    int hits = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x : {0, 1, b.width - 2, b.width - 1}) hits += bright(x, y);
    for (int x = 0; x < b.width; ++x)
        for (int y : {b.height - 2, b.height - 1}) hits += bright(x, y);
    EXPECT_EQ(hits, 0) << "bright pixels on the screen's edges";
}

TEST_P(StartupScreenshot, WholeTextAndBarOnScreen) {
    const std::string size = GetParam();
    fs::path shot = dir / "shot.png";
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                      std::string(SHELL_BIN_DIR) + "/shell --headless --fast --frames 5 --size " +
                      size + " --screenshot " + shot.string() + "@3 --packaged " +
                      (dir / "pkg").string() + " --data " + (dir / "data").string() + " > " +
                      (dir / "log.txt").string() + " 2>&1";
    int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st)) << cmd;
    ASSERT_TRUE(fs::exists(shot)) << "no screenshot; see " << (dir / "log.txt");

    engine::Bitmap got;
    ASSERT_TRUE(engine::ReadPng(shot.string(), got));
    ExpectClearEdges(got);
    const std::string expected =
        std::string(SHELL_SOURCE_DIR) + "/tests/integration/ui/expected/startup_" + size + ".png";
    testsupport::ExpectPngMatches(shot.string(), expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupScreenshot, ::testing::Values("360x640", "1440x3200"));

}  // namespace
