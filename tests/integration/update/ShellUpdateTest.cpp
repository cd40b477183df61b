// The client executable against nginx on loopback: first run, an update, a tampered file.
// Content is built here the way the packer lays it out (channel file, first-run archive,
// main bundle with the manifest, a Lua bundle).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "engine/io/Md5.h"
#include "tests/engine/io/TestServers.h"
#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

using namespace testsupport;

namespace {

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    TempDir tmp;
    MakeZip(tmp.path / "b.zip", entries);
    return ReadFile(tmp.path / "b.zip");
}

std::string MainBundle() {
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assetbundlemanifest","type":"manifest"}]})"},
         {"assetbundlemanifest", R"({"bundles":[{"name":"lua.pakka3d","deps":[]}]})"}});
}

std::string LuaBundle(const std::string& tag) {
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assets/lua/startup.lua.bytes","type":"text"}]})"},
         {"assets/lua/startup.lua.bytes",
          "function main() print('SCRIPTS STARTED " + tag + "') Application.Quit() end\n"}});
}

std::string List(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string list;
    for (auto& [name, data] : files)
        list += name + "\t" + std::to_string((data.size() + 1023) / 1024) + "k\t" +
                engine::io::Md5Hex(data) + "\r\n";
    return list;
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
    // A launch until it ends (the scripts quit once main has run) or prints `until` (a tip
    // waits for its button), at most a minute.
    std::string Shell(const std::string& until = "") {
        RunResult r =
            RunUntil({testsupport::BinDir() + "/shell", "--headless", "--packaged",
                      (root.path / "pkg").string(), "--data", (root.path / "data").string()},
                     until, std::chrono::seconds(60),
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
    out = Shell("tip: Update exception");
    EXPECT_NE(out.find("MD5 mismatch for lua.pakka3d"), std::string::npos) << out;
    EXPECT_NE(out.find("tip: Update exception, please exit the game and reenter"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("SCRIPTS STARTED"), std::string::npos) << out;
    EXPECT_EQ(Local("version.txt"), "10002");
    EXPECT_EQ(Local("lua.pakka3d"), LuaBundle("v2"));
}
