// A headless shell whose desktop SDK stand-in is scripted: the scripts' Login call is answered
// by a login message to the boot object, which must reach the scripts' "loginCallBack".

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Paths.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ScriptedLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("scripted_login_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data/Android/Lua");
        fs::create_directories(dir / "packaged");
        // main asks for the login, and loginCallBack passes the text it receives to TrackEvent.
        // That makes the answer visible from outside, as a native call in the log.
        std::ofstream(dir / "data/Android/Lua/StartUp.lua") << R"(
function main()
    SDKCommon.Login()
end
function loginCallBack(text)
    SDKCommon.TrackEvent("login-reached", text, "", "", "")
end
)";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes the script to native.json, runs the shell on it for 30 frames and returns the status
    // from std::system, which is 0 when the shell succeeds. The call blocks until the shell ends,
    // so the log and stderr files can be read straight afterwards. The group key is set so that a
    // test can check that it stays out of the log.
    int Run(const std::string& script) {
        std::ofstream(dir / "native.json") << script;
        std::string cmd = testsupport::BinDir() + "/shell --headless --fast --debug --frames 30" +
                          " --packaged " + (dir / "packaged").string() + " --data " +
                          (dir / "data").string() +
                          " --set native.script=" + (dir / "native.json").string() +
                          " --set chat.group_key=TOPSECRETKEY --log-file " +
                          (dir / "log.txt").string() + " 2>" + (dir / "stderr.txt").string();
        return std::system(cmd.c_str());
    }
    fs::path dir;
};

TEST_F(ScriptedLoginTest, LoginAnswerReachesTheScripts) {
    ASSERT_TRUE(fs::exists(testsupport::BinDir() + "/shell")) << "build the shell first";
    // The answer is scripted with 3 frames, well within the 30 that Run allows.
    EXPECT_EQ(Run(R"([{"on": "Login", "frames": 3, "send": "LoginCallback", "text": "uid=1001"}])"),
              0)
        << ReadAll(dir / "stderr.txt");
    std::string log = ReadAll(dir / "log.txt");
    EXPECT_NE(log.find("native call Login()"), std::string::npos) << log;
    // This line can appear only after the whole round trip: the scripted text reached
    // loginCallBack, which passed it on.
    EXPECT_NE(log.find("native call TrackEvent(\"login-reached\", \"uid=1001\", \"\", \"\", \"\")"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("TOPSECRETKEY"), std::string::npos);
}

TEST_F(ScriptedLoginTest, BrokenScriptStopsTheStartWithFileAndLine) {
    ASSERT_TRUE(fs::exists(testsupport::BinDir() + "/shell")) << "build the shell first";
    // The second line lacks its comma, so the parser first meets something unexpected on the
    // third, hence the ":3:" expected below.
    EXPECT_NE(Run("[\n  {\"on\": \"Login\"\n  \"send\": \"LoginCallback\"}\n]"), 0);
    std::string err = ReadAll(dir / "stderr.txt");
    EXPECT_NE(err.find((dir / "native.json").string() + ":3:"), std::string::npos) << err;
}

}  // namespace
