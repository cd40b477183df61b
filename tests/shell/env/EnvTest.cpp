/*
 * Checks the helpers that turn engine state into paths, URLs, hashes and constants, mostly by
 * comparing them with exact strings and numbers. The inputs are static members such as
 * Application::platform and AppConst::DebugMode, so a value set in one test is still there for the
 * next one in the same process. A test therefore sets what it depends on first, and some put a
 * neutral value back at the end. The file tests work on real files in a per-process temporary
 * directory and compare the bytes read back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Application.h"
#include "shell/env/AppConst.h"
#include "shell/env/AppUtil.h"
#include "shell/env/FileUtils.h"
#include "shell/env/Global.h"
#include "shell/env/LuaConst.h"

namespace fs = std::filesystem;
using engine::Application;
using engine::RuntimePlatform;

namespace {

// The process id in the directory name keeps parallel runs apart. Just that directory is created:
// a file named here does not exist yet, and neither do subdirectories within the name.
fs::path Temp(const std::string& name) {
    auto d = fs::temp_directory_path() / ("env-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d / name;
}

TEST(AppConstTest, FreshStartValues) {
    AppConst::Reset();
    EXPECT_EQ(AppConst::Version, "29999");
    EXPECT_EQ(AppConst::channel, "");
    EXPECT_FALSE(AppConst::RemoteVersion.has_value());  // nil to the scripts
    EXPECT_TRUE(AppConst::LuaBundleMode);
    EXPECT_EQ(AppConst::PlaySpeed, 1);
    EXPECT_FALSE(AppConst::DebugMode);
    EXPECT_FALSE(AppConst::IsShowFps);
    EXPECT_EQ(AppConst::ExtName, ".pakka3d");
    EXPECT_EQ(AppConst::GameFrameRate, 60);
}

TEST(AppConstTest, ReachabilityAnswers) {
    struct Case {
        engine::NetworkReachability r;
        bool available, wifi;
    } cases[] = {
        {engine::NetworkReachability::NotReachable, false, false},
        {engine::NetworkReachability::ReachableViaCarrierDataNetwork, true, false},
        {engine::NetworkReachability::ReachableViaLocalAreaNetwork, true, true},
    };
    for (auto c : cases) {
        Application::internetReachability = c.r;
        EXPECT_EQ(AppConst::NetAvailable(), c.available);
        EXPECT_EQ(AppConst::IsWifi(), c.wifi);
        EXPECT_EQ(AppUtil::IsWifi(), c.wifi);
    }
    // Leaves the network as reachable over the local network, so the last case's value does not
    // depend on the table's order for later tests.
    Application::internetReachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

TEST(AppUtilTest, PathsPerPlatform) {
    Application::dataPath = "/app/data";
    Application::persistentDataPath = "/persist";
    AppConst::DebugMode = false;
    Application::platform = RuntimePlatform::Android;
    EXPECT_EQ(AppUtil::DataPath(), "/persist//");
    EXPECT_EQ(AppUtil::AppContentPath(), "jar:file:///app/data!/assets/");
    Application::platform = RuntimePlatform::IPhonePlayer;
    EXPECT_EQ(AppUtil::AppContentPath(), "/app/data/Raw/");
    Application::platform = RuntimePlatform::OSXEditor;
    // In the editor the data path is the part of dataPath before its last slash, "/app", followed
    // by two slashes.
    EXPECT_EQ(AppUtil::DataPath(), "/app//");
    Application::platform = RuntimePlatform::LinuxPlayer;
    EXPECT_EQ(AppUtil::DataPath(), "c://");
    EXPECT_EQ(AppUtil::AppContentPath(), "/app/data/StreamingAssets/");
    AppConst::DebugMode = true;
    EXPECT_EQ(AppUtil::DataPath(), "/app/data/StreamingAssets/");
    AppConst::DebugMode = false;
}

TEST(AppUtilTest, Md5OfTextAndFileAgree) {
    EXPECT_EQ(AppUtil::Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(AppUtil::Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Holds bytes above 0x7F, so the hash must run over the raw UTF-8 bytes. The file is written
    // in binary mode to keep both inputs identical.
    std::string text = "\xE4\xB8\x89\xE5\x9B\xBD card";
    auto f = Temp("md5.txt");
    std::ofstream(f, std::ios::binary) << text;
    EXPECT_EQ(AppUtil::Md5file(f.string()), AppUtil::Md5(text));
    try {
        AppUtil::Md5file(Temp("missing").string());
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // system's own error text after it may vary.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u);
    }
}

TEST(FileUtilsTest, PathPrefixesAndRemoteUrl) {
    Application::streamingAssetsPath = "/pkg";
    Application::persistentDataPath = "/data";
    // Comes after both paths are assigned, because the prefixes expected below are built from
    // them.
    FileUtils::ResetPath();
    EXPECT_EQ(FileUtils::ToNativePath("a.png"), "/pkg/Res/a.png");
    EXPECT_EQ(FileUtils::PersistentPath(), "file:////data/Res/");
    EXPECT_EQ(FileUtils::ToPersistentPathSys("x"), "/data/Res/x");

    FileUtils::SetRemoteAssetUrl("http://cdn.test/res/");
    // Setting the URL raises the flag and the next ToRemoteAssetUrl clears it again.
    EXPECT_TRUE(FileUtils::s_remoteAssetUrlDirty);
    EXPECT_EQ(FileUtils::ToRemoteAssetUrl("a.png"), "http://cdn.test/res/a.png");
    EXPECT_FALSE(FileUtils::s_remoteAssetUrlDirty);
    FileUtils::SetRemoteAssetUrl("/local/res/");
    EXPECT_EQ(FileUtils::ToRemoteAssetUrl("a.png"), "file:////local/res/a.png");
}

TEST(FileUtilsTest, CopyChunking) {
    const int B = 1000;
    struct Case {
        int length;
        int chunks;
        // The last part of a copy counts as the tail. A source no longer than the buffer is
        // written in one go, so 1000 bytes give no chunk and a tail of 1000, while 1001 give one
        // chunk and a tail of 1.
        int tail;
    } cases[] = {{0, 0, 0},    {999, 0, 999}, {1000, 0, 1000},
                 {1001, 1, 1}, {3000, 3, 0},  {3500, 3, 500}};
    for (auto c : cases) {
        std::string data(c.length, '\0');
        // The pattern repeats every 256 bytes, which does not divide the 1000-byte buffer, so
        // chunks written in the wrong order would show up.
        for (int i = 0; i < c.length; ++i) data[i] = static_cast<char>(i * 7 + 3);
        std::istringstream in(data);
        // Temp does not make "copy/sub", so the first case also needs CopyTo to create the missing
        // parent directories.
        auto dst = Temp("copy/sub/out.bin");
        FileUtils::CopyStats st;
        ASSERT_TRUE(FileUtils::CopyTo(in, dst.string(), B, &st));
        EXPECT_EQ(st.chunks, c.chunks) << c.length;
        EXPECT_EQ(st.tailBytes, c.tail) << c.length;
        std::ifstream back(dst, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, data) << c.length;
    }
}

TEST(FileUtilsTest, CopyFromMissingFileRaises) {
    try {
        (void)FileUtils::CopyTo("/no/such/file", Temp("x").string(), 16);  // throws
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "UpdateMgr.CopyTo() - source path not found: /no/such/file.");
    }
}

TEST(GlobalTest, HeroCardOffsets) {
    EXPECT_EQ(Global::GetHeroCardOffY("zhan_jiang_diaochan"), 38);
    EXPECT_EQ(Global::GetHeroCardOffY("zhan_jiang_sunce"), 24);
    EXPECT_EQ(Global::GetHeroCardOffY("zhan_jiang_zhangfei"), 53);
    // A name without an entry of its own, the empty one included, gets 33.
    EXPECT_EQ(Global::GetHeroCardOffY("unknown"), 33);
    EXPECT_EQ(Global::GetHeroCardOffY(""), 33);
    EXPECT_EQ(Global::DEFAULT_HEIGHT, 960);
    EXPECT_EQ(Global::ManualWidth, 640);
}

TEST(LuaConstTest, FoldersFollowTheApplicationPaths) {
    Application::persistentDataPath = "/p";
    Application::dataPath = "/x/Assets/y/Assets";
    LuaConst::InitPaths();
    EXPECT_EQ(LuaConst::luaResDir, "/p/Android/Lua");
    EXPECT_EQ(LuaConst::zbsDir, "/p/Android/Lua/mobdebug/");
    // Each "Assets" in the data path is replaced, not just the last one.
    EXPECT_EQ(LuaConst::luaDir, "/x/Lua/y/Lua");
}

}  // namespace
