// The packed demo content through a player's whole launch: its script opens a panel from a
// bundle with UIManager, and the panel's LuaBaseGUI reaches its behaviour.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The redirection is added at the end of the command, so error output joins the returned text in
// the order it arrives. A status of -1 means the command did not exit normally.
std::string RunCommand(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(DemoBundlePanel, ContentScriptOpensABundledPanelWithItsBehaviour) {
    fs::path dir = fs::temp_directory_path() / ("demopanel-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    int status = 0;
    std::string bin = SHELL_BIN_DIR;
    std::string packed = (dir / "content").string();
    std::string out = RunCommand(
        bin + "/shell-pack " + std::string(SHELL_SOURCE_DIR) + "/demo/content " + packed, status);
    // Stops the test when packing fails, since the launch below reads what was packed.
    ASSERT_EQ(status, 0) << out;
    // The SDL variables choose drivers that need no display or sound device. The packed folder
    // serves twice: its StreamingAssets as the packaged content, and the folder itself as the
    // content URL.
    out = RunCommand("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + bin +
                         "/shell --headless --fast --frames 60 --packaged " + packed +
                         "/StreamingAssets --set content.url=file://" + packed + " --data " +
                         (dir / "data").string(),
                     status);
    EXPECT_EQ(status, 0) << out;
    // The exit status alone does not show that the panel opened. The two messages show how far the
    // scripts got, and the search for "failed: " catches errors that were logged without ending
    // the run.
    EXPECT_NE(out.find("content: main started"), std::string::npos) << out;
    EXPECT_NE(out.find("demo: login panel behaviour ready"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed: "), std::string::npos) << out;
    fs::remove_all(dir);
}

}  // namespace
