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
#include "tests/support/PngCompare.h"

namespace fs = std::filesystem;

namespace {

const std::string kExpected =
    std::string(SHELL_SOURCE_DIR) + "/tests/shell/ui/expected/list_panel.png";

// A file that can't be opened gives an empty string, not an error, so a log that was not written
// leaves the assertion message blank.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ListScreenshot, ScrolledListMatchesTheExpectedPicture) {
    const std::string shell = std::string(SHELL_BIN_DIR) + "/shell";
    ASSERT_TRUE(fs::exists(shell)) << "build the shell first";
    // The process id keeps overlapping runs apart, and remove_all clears what an earlier process
    // with the same id left behind.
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
    // A zero exit status alone does not show that the list reached its scrolled position, so the
    // log must also report index 37.
    EXPECT_NE(log.find("list at 37"), std::string::npos) << log;
    EXPECT_EQ(log.find(" E "), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(shot)) << log;
    testsupport::ExpectPngMatches(shot.string(), kExpected);
    // Reached only when no ASSERT above failed: a failing one returns from the test at once and
    // leaves the shot and the log on disk.
    fs::remove_all(dir);
}

}  // namespace
