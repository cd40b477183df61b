// The client executable against nginx on loopback: first run, an update, a tampered file.
// Content is built here the way the packer lays it out (channel file, first-run archive,
// main bundle with the manifest, a Lua bundle).

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/io/TestServers.h"
#include "tests/integration/update/ContentTree.h"
#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

using namespace testsupport;

namespace {

// tests/integration/update/StartUp.lua with its tag set to `tag`.
std::string LuaBundle(const std::string& tag) {
    std::string script = ReadFile(SourceDir() + "/tests/integration/update/StartUp.lua");
    size_t at = script.find("\"v1\"");
    if (at != std::string::npos) script.replace(at, 4, "\"" + tag + "\"");
    return LuaBundleOf(script);
}

class ShellUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.running());
        std::vector<std::pair<std::string, std::string>> v1 = {{"Android", MainBundle()},
                                                               {"lua.pakka3d", LuaBundle("v1")}};
        std::vector<std::pair<std::string, std::string>> entries = {
            {"Android/", ""}, {"Android/version.txt", "10001"}, {"Android/fileList.txt", List(v1)}};
        for (auto& [n, d] : v1) entries.push_back({"Android/" + n, d});
        MakeZip(root.path / "pkg" / "Android.zip", entries);
        WriteFile(root.path / "pkg" / "agent.txt", "QX|" + nginx.url());
        Serve("10001", v1);
    }
    void Serve(const std::string& version,
               const std::vector<std::pair<std::string, std::string>>& files,
               const std::string& tamper = "") {
        fs::path dir = root.path / "content" / "Res" / "Android";
        WriteFile(dir / "version.txt", version);
        WriteFile(dir / "fileList.txt", List(files));
        for (auto& [n, d] : files) WriteFile(dir / n, n == tamper ? d + "tampered" : d);
    }
    // A launch until it ends (the scripts quit once main has run) or shows a tip (which waits
    // for its button), at most a minute. `settings` are further arguments.
    std::string Shell(const std::vector<std::string>& settings = {}) {
        std::vector<std::string> args = {
            testsupport::BinDir() + "/shell", "--headless", "--packaged",
            (root.path / "pkg").string(),     "--data",     (root.path / "data").string()};
        args.insert(args.end(), settings.begin(), settings.end());
        RunResult r = RunUntil(args, "tip: ", std::chrono::seconds(60),
                               {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        status = r.status;
        return r.output;
    }
    std::string Local(const std::string& name) {
        return ReadFile(root.path / "data" / "Android" / name);
    }

    TempDir root;
    Nginx nginx{(root.path / "content").string()};
    int status = -1;
};

}  // namespace

TEST_F(ShellUpdateTest, FirstRunUpdateAndTamperedFile) {
    std::string out = Shell();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("is first play :True"), std::string::npos) << out;
    EXPECT_NE(out.find("SCRIPTS STARTED v1"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(root.path / "data" / "init.txt"), "init");
    EXPECT_EQ(Local("version.txt"), "10001");

    std::vector<std::pair<std::string, std::string>> v2 = {{"Android", MainBundle()},
                                                           {"lua.pakka3d", LuaBundle("v2")}};
    Serve("10002", v2);
    out = Shell();
    EXPECT_NE(out.find("is first play :False"), std::string::npos) << out;
    EXPECT_NE(out.find("need update count ：1"), std::string::npos) << out;
    EXPECT_NE(out.find("SCRIPTS STARTED v2"), std::string::npos) << out;
    EXPECT_EQ(Local("version.txt"), "10002");

    std::vector<std::pair<std::string, std::string>> v3 = {{"Android", MainBundle()},
                                                           {"lua.pakka3d", LuaBundle("v3")}};
    Serve("10003", v3, "lua.pakka3d");
    out = Shell();
    EXPECT_NE(out.find("MD5 mismatch for lua.pakka3d"), std::string::npos) << out;
    EXPECT_NE(out.find("tip: Update exception, please exit the game and reenter"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("SCRIPTS STARTED"), std::string::npos) << out;
    EXPECT_EQ(Local("version.txt"), "10002");
    EXPECT_EQ(Local("lua.pakka3d"), LuaBundle("v2"));
}

// Servers and channel files as they come: a channel file an editor saved (line end, blanks), an
// endless version file, a trickling bundle, a list the server fails on. Each launch ends as it
// should, and the scripts are told the version of the content they run.
TEST_F(ShellUpdateTest, ChannelFileAsEditorsSaveItAndMisbehavingServers) {
    ContentServer server((root.path / "content").string());
    ASSERT_TRUE(server.running());
    const std::vector<std::string> settings = {"--set", "download.low_speed_limit=100", "--set",
                                               "download.low_speed_time=0.5"};
    std::vector<std::pair<std::string, std::string>> v2 = {{"Android", MainBundle()},
                                                           {"lua.pakka3d", LuaBundle("v2")}};
    struct Case {
        const char* label;
        std::string agent;
        std::string rules;
        std::vector<const char*> printed;
        const char* local;  // version.txt afterwards
    } cases[] = {
        {"channel file with a line end",
         "QX|" + server.url() + " \r\n",
         "{}",
         {"SCRIPTS STARTED v2 version 10002 remote nil"},
         "10002"},
        {"endless version file",
         "QX|" + server.url(),
         R"({"version.txt": {"mode": "endless"}})",
         {"more than the limit of 4096 bytes", "SCRIPTS STARTED v1 version 10001"},
         "10001"},
        {"list answers 500",
         "QX|" + server.url(),
         R"({"fileList.txt": {"mode": "status", "status": 500}})",
         {"get remote file list error (", "500", "SCRIPTS STARTED v1 version 10001 remote nil"},
         "10001"},
        {"trickling bundle",
         "QX|" + server.url(),
         R"({"lua.pakka3d": {"mode": "trickle", "interval": 0.5}})",
         {"slower than 100 bytes/s over 0.5 s",
          "tip: Update exception, please exit the game and reenter"},
         "10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root.path / "data");
        Serve("10001", {{"Android", MainBundle()}, {"lua.pakka3d", LuaBundle("v1")}});
        WriteFile(root.path / "pkg" / "agent.txt", "QX|" + server.url());
        std::string out = Shell(settings);  // first run: v1
        ASSERT_NE(out.find("SCRIPTS STARTED v1 version 10001"), std::string::npos) << out;
        Serve("10002", v2);
        WriteFile(root.path / "pkg" / "agent.txt", c.agent);
        server.SetRules(c.rules);
        out = Shell(settings);
        server.SetRules("{}");
        for (const char* p : c.printed) EXPECT_NE(out.find(p), std::string::npos) << p << out;
        EXPECT_EQ(Local("version.txt"), c.local);
    }
}
