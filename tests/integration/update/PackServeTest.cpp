// shell-pack's server tree served by nginx as it is: the packed first-run content starts, a
// second pack under a raised version reaches the installed client as an update.

#include <gtest/gtest.h>

#include <regex>

#include "tests/engine/io/TestServers.h"
#include "tests/support/RunProcess.h"

using namespace testsupport;

namespace {

class PackServeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(nginx.running()); }
    // The exit status, -1 when a signal ended the process.
    static std::string Run(const std::string& cmd, int& status) {
        RunResult r = RunCommand(cmd);
        status = r.status;
        return r.output;
    }
    // Packs version `version` of a one-script game whose main prints `tag`.
    std::string Pack(const std::string& version, const std::string& tag) {
        WriteFile(src.path / "pack.toml", "version = \"" + version + "\"\ncontent_root = \"" +
                                              nginx.url() +
                                              "\"\n[[bundle]]\nfolder = \"lua\"\nmode = \"lua\"\n");
        WriteFile(src.path / "lua" / "StartUp.lua",
                  "function main() print('PACKED GAME " + tag + "') Application.Quit() end\n");
        int status = 0;
        std::string out = Run(std::string(SHELL_BIN_DIR) + "/shell-pack --quiet " + src.str() +
                                  " " + (root.path / "out").string(),
                              status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // A launch of the packed game, which quits once its main has run (at most a minute).
    std::string Shell(int& status) {
        RunResult r = RunUntil({std::string(SHELL_BIN_DIR) + "/shell", "--headless", "--packaged",
                                (root.path / "out" / "StreamingAssets").string(), "--data",
                                (root.path / "data").string()},
                               "", std::chrono::seconds(60),
                               {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        status = r.status;
        return r.output;
    }

    TempDir root, src;
    // Declared after root because its folder is built from root.path, and members are initialised
    // in declaration order. Pack fills that folder later, with nginx already running.
    Nginx nginx{(root.path / "out" / "server").string()};
};

TEST_F(PackServeTest, ThePackedServerTreeServesAnUpdate) {
    std::string packed = Pack("10001", "v1");
    EXPECT_NE(packed.find("content.url=" + nginx.url()), std::string::npos) << packed;
    int status = 0;
    std::string out = Shell(status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("remoteversion :10001 local version : 10001"), std::string::npos) << out;
    EXPECT_NE(out.find("PACKED GAME v1"), std::string::npos) << out;

    Pack("10002", "v2");
    out = Shell(status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("remoteversion :10002 local version : 10001"), std::string::npos) << out;
    EXPECT_NE(out.find("PACKED GAME v2"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(root.path / "data" / "Android" / "version.txt"), "10002");
}

}  // namespace
