// The demo panel with a scrolled list, drawn by the headless shell and compared with the
// expected picture. SHELL_UPDATE_EXPECTED=1 rewrites the picture after a deliberate change
// (look at it before committing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/render/Image.h"

namespace fs = std::filesystem;

namespace {

const std::string kExpected =
    std::string(SHELL_SOURCE_DIR) + "/tests/shell/ui/expected/list_panel.png";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ListScreenshot, ScrolledListMatchesTheExpectedPicture) {
    const std::string shell = std::string(SHELL_BIN_DIR) + "/shell";
    ASSERT_TRUE(fs::exists(shell)) << "build the shell first";
    fs::path dir = fs::temp_directory_path() / ("list_shot_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path shot = dir / "shot.png";
    std::string cmd = shell +
                      " --debug --headless --fast --frames 12 --size 360x640 --screenshot " +
                      shot.string() + "@10 --data " + (dir / "data").string() +
                      " --set lua.dev_dirs=" + SHELL_SOURCE_DIR + "/tests/shell/ui/list_shot >" +
                      (dir / "log.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(dir / "log.txt");
    std::string log = ReadAll(dir / "log.txt");
    EXPECT_NE(log.find("list at 37"), std::string::npos) << log;
    EXPECT_EQ(log.find(" E "), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(shot)) << log;
    if (std::getenv("SHELL_UPDATE_EXPECTED")) {
        fs::copy_file(shot, kExpected, fs::copy_options::overwrite_existing);
        fs::remove_all(dir);
        GTEST_SKIP() << "expected picture rewritten: " << kExpected;
    }
    engine::Bitmap got, want;
    ASSERT_TRUE(engine::ReadPng(shot.string(), got));
    ASSERT_TRUE(engine::ReadPng(kExpected, want)) << "missing " << kExpected;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Glyph edges may differ by a shade between font library builds; the cells' colours,
    // places and clipping may not.
    long off = 0;
    double total = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        int d = std::abs(int(got.pixels[i]) - int(want.pixels[i]));
        total += d;
        off += d > 24;
    }
    EXPECT_LT(total / got.pixels.size(), 0.5) << "mean difference per channel";
    EXPECT_LT(off, static_cast<long>(got.pixels.size() / 200)) << "channels off by more than 24";
    fs::remove_all(dir);
}

}  // namespace
