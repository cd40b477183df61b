/*
 * Checks the resource manager's paths, image decoding, settings, built-in texts and cached
 * downloads, and then the file helper on its own. The fixture gives a test a scratch directory
 * tree, its own preferences file and a booted manager, and the tests inspect return values, log
 * lines and files on disk. Much of the manager's state is static, so tests set the settings or
 * flags they depend on before asking. Downloads progress as the player runs frames, so results are
 * looked at after a frame loop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "shell/env/FileHelper.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Settings.h"
#include "shell/platform/Extension.h"
#include "shell/resources/ResourceManager.h"
#include "tests/shell/resources/ResourceTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives a repeatable pattern that wraps at 256. The step of 7 makes neighbouring bytes differ, so
// a dropped or shifted byte shows up in a comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

class ResourceTest : public ::testing::Test {
protected:
    // The local cache folder is deliberately not made here: the download test asserts that it is
    // absent before the first download.
    void SetUp() override {
        fs::create_directories(root / "persistent" / "Android");
        fs::create_directories(root / "data" / "Resources" / "config");
        PlayerPrefs::Open((root / "prefs.json").string());
        rm = resource_test::BootResourceManager(scene, boot);
    }
    // Empties the scene while the fixture's members still exist, and wipes the preferences, which
    // are reached through static calls and would outlive the fixture.
    void TearDown() override {
        scene.Clear();
        PlayerPrefs::DeleteAll();
    }
    // Parents are made first because an ofstream doesn't create directories. The temporary stream
    // closes at the end of its statement, so the content is on disk when this returns.
    void Write(const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << s;
    }
    // Counts log lines that contain the text, not occurrences: a line holding it twice adds 1.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (auto& l : capture.Formatted()) n += l.find(part) != std::string::npos;
        return n;
    }

    // Declaration order matters: root is read from state, and player takes scene and clock, so
    // those must be constructed first and destroyed last.
    testsupport::ShellState state;
    fs::path root = state.root;
    testsupport::LogCapture capture;
    Scene scene;
    FixedClock clock;
    Player player{scene, &clock};
    Ref<GameObject> boot;
    ResourceManager* rm = nullptr;
};

TEST_F(ResourceTest, FoldersAndNamesFollowTheLocalTestSwitch) {
    std::string p = Application::persistentDataPath;
    EXPECT_EQ(ResourceManager::LocalCachePath(), p + "/data/");
    EXPECT_EQ(ResourceManager::GetPathPrefix(), p + "/Android/");
    struct Row {
        bool localTest;
        const char* folder;
        const char* table;
        const char* servers;
    };
    for (Row row :
         {Row{false, "Android", "csv_Android.pakka3D", "server_list.csv"},
          Row{true, "Android_test", "csv_Android_test.pakka3D", "server_list_test.csv"}}) {
        SCOPED_TRACE(row.localTest);
        GameConfig::isLocalTest = row.localTest;
        EXPECT_EQ(ResourceManager::GetTargetFolder(), row.folder);
        EXPECT_EQ(ResourceManager::getTemplateDataFileName(), row.table);
        EXPECT_EQ(ResourceManager::file_server_list(), row.servers);
    }
    EXPECT_EQ(ResourceManager::GetOSName(), "Android");
    EXPECT_FALSE(ResourceManager::isIOS());
    EXPECT_TRUE(ResourceManager::isAndroid() && ResourceManager::isAndroidPhone());
}

TEST_F(ResourceTest, RemoteRootAddsTheAgentFolderExceptForTheDefaultChannel) {
    Settings::Set("data.url", "http://127.0.0.1:9/data/");
    // The list is split at the comma and the blank after it is dropped: the first entry becomes
    // resource_url, the second resource_url22222.
    Settings::Set("data.file_servers", "http://a/, http://b/");
    ResourceManager::ApplySettings();
    EXPECT_EQ(ResourceManager::resource_url, "http://a/");
    EXPECT_EQ(ResourceManager::resource_url22222, "http://b/");
    struct Row {
        std::string agent, root;
    };
    // The default channel's code and an empty code leave the root as configured. Another code is
    // added between slashes, and since the root already ends in one, the result holds a double
    // slash.
    for (const Row& row :
         {Row{"QX", "http://127.0.0.1:9/data/"}, Row{"", "http://127.0.0.1:9/data/"},
          Row{"morvel", "http://127.0.0.1:9/data//morvel/"}}) {
        SCOPED_TRACE(row.agent);
        Extension::AGENT_CODE = row.agent;
        EXPECT_EQ(ResourceManager::ASSET_URL_ROOT(), row.root);
    }
}

TEST_F(ResourceTest, ImageNamesGetTheirExtension) {
    Write(root / "persistent/Android/hero_01.png", "x");
    struct Row {
        const char* name;
        const char* want;
    };
    // A bare name becomes .png if that file exists and .jpg otherwise. The lookup includes the
    // folder, so sub/hero_01 doesn't profit from the hero_01.png one level up. A name that already
    // contains an image extension stays as it is, even when more text follows it.
    for (Row row : {Row{"hero_01", "hero_01.png"}, Row{"hero_02", "hero_02.jpg"},
                    Row{"hero_01.jpg", "hero_01.jpg"}, Row{"a.png.old", "a.png.old"},
                    Row{"sub/hero_01", "sub/hero_01.jpg"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResourceManager::convertImageAssetName(row.name), row.want);
    }
}

TEST_F(ResourceTest, UnscramblingDropsTheLeadingByteAndUnmasksTwenty) {
    ResourceManager::SetScrambleMask(0x5a);
    std::vector<uint8_t> stored = Bytes(1000, 3);
    std::vector<uint8_t> plain = ResourceManager::decodeImage(stored);
    ASSERT_EQ(plain.size(), 999u);
    for (size_t i = 0; i < plain.size(); ++i) {
        // Index i in the result is i + 1 in the stored data. With seed 3, stored[1] is 10, so
        // plain[0] must be 10 ^ 0x5a = 80; from plain[20] on, bytes are copied unchanged.
        uint8_t want = i < 20 ? stored[i + 1] ^ 0x5a : stored[i + 1];
        ASSERT_EQ(plain[i], want) << i;
    }
    struct Row {
        size_t in, out;
    };
    // Short inputs: nothing stays nothing, a lone leading byte decodes to nothing, 5 bytes leave 4
    // although the mask could cover 20, and 21 bytes are just the masked stretch.
    for (Row row : {Row{0, 0}, Row{1, 0}, Row{5, 4}, Row{21, 20}}) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(ResourceManager::decodeImage(Bytes(row.in, 1)).size(), row.out);
    }
}

TEST_F(ResourceTest, ScrambleMaskComesFromItsSecretSetting) {
    struct Row {
        const char* value;
        uint8_t mask;
        bool error;
    };
    // Hexadecimal and decimal are both accepted. 256 doesn't fit a byte and 12ab has trailing
    // letters; both are refused whole, and the mask falls back to 0 instead of keeping the 200 of
    // the row before.
    for (Row row : {Row{"", 0, false}, Row{"0x3c", 0x3c, false}, Row{"200", 200, false},
                    Row{"256", 0, true}, Row{"12ab", 0, true}}) {
        SCOPED_TRACE(row.value);
        capture.Clear();
        Settings::Set("image.scramble_mask", row.value);
        ResourceManager::ApplySettings();
        EXPECT_EQ(ResourceManager::ScrambleMask(), row.mask);
        EXPECT_EQ(Count("scramble_mask"), row.error ? 1u : 0u);
        // The setting is secret, so the error may name it but must not quote its value. The search
        // text is an opening quote followed by the value.
        for (auto& l : capture.Formatted())
            EXPECT_EQ(l.find(std::string("\"") + row.value), std::string::npos);
    }
    EXPECT_TRUE(Settings::IsSecret("image.scramble_mask"));
}

TEST_F(ResourceTest, BuiltInTextsByPathWithoutExtension) {
    Write(root / "data/Resources/config/notice.txt", "hello 公告");
    Write(root / "data/Resources/table.csv", "a,b");
    Write(root / "persistent/secret.txt", "no");
    EXPECT_EQ(ResourceManager::LoadTxt("config/notice"), "hello 公告");
    EXPECT_EQ(ResourceManager::LoadTxtTable("table", true), "a,b");
    // The second path leads to a file that was written above, so its empty result comes from
    // refusing to leave the resources folder and not from a missing file.
    for (const char* bad : {"missing", "../../persistent/secret", "/etc/hostname", ""}) {
        SCOPED_TRACE(bad);
        capture.Clear();
        EXPECT_EQ(ResourceManager::LoadTxt(bad), "");
        EXPECT_EQ(capture.Formatted(),
                  (std::vector<std::string>{std::string("I LoadTxt Error path=") + bad}));
    }
}

TEST_F(ResourceTest, RetiredBundleOperationsGiveTheirFixedResults) {
    // The bundle loaders return nothing but still log the address they would use, with the
    // extension replaced or added: icons/a.png becomes icons/a.pakka3D.
    EXPECT_EQ(rm->LoadDbCsvFromAssetBundle("client_config"), std::nullopt);
    EXPECT_FALSE(rm->LoadTextureByAssetBundle("icons/a.png"));
    EXPECT_FALSE(rm->LoadTextureByAssetBundle("icons/b"));
    EXPECT_FALSE(rm->LoadEffectAsset("fx"));
    std::string prefix = ResourceManager::GetPathPrefix();
    EXPECT_EQ(Count("load asset bundle url : " + prefix + "icons/a.pakka3D"), 1u);
    EXPECT_EQ(Count("load asset bundle url : " + prefix + "icons/b.pakka3D"), 1u);

    rm->EffectAssetMap["a"].v1 = 1;
    rm->EffectAssetMap["b"].v3 = 3;
    // Unloading an unknown name must leave the map alone, so after both calls just entry b
    // remains.
    rm->UnLoadEffectAsset("a");
    rm->UnLoadEffectAsset("nothing");
    EXPECT_EQ(rm->EffectAssetMap.count("a"), 0u);
    EXPECT_EQ(rm->EffectAssetMap.size(), 1u);
    rm->UnLoadAllEffectAsset(true, true);
    EXPECT_TRUE(rm->EffectAssetMap.empty());
    rm->ClearAllImageAsset();
    rm->ClearImageAsset("x");
    rm->updateInitAsset();
    rm->initDB();
    rm->handleAssetBasicZip();
    EXPECT_TRUE(rm->ImageAssetMap.empty());
}

TEST_F(ResourceTest, CachedDownloadWritesTheFileAndRemembersTheVersion) {
    fs::path server = root / "server";
    Write(server / "notice.txt", "news");
    Write(server / "csv_Android.pakka3D", "TABLE");
    // A file address lets the download path run without a network.
    ResourceManager::assetUrl = "file://" + server.string() + "/";
    ASSERT_FALSE(fs::exists(ResourceManager::LocalCachePath()));
    std::vector<std::string> done;
    rm->loadAndCacheFile("7", "notice.txt", [&](const std::string& n) { done.push_back(n); });
    // The key is not a file name: the table's real name is fetched and cached, while the version
    // is remembered under the key.
    rm->loadAndCacheFile("9", ResourceManager::KeyTemplateData,
                         [&](const std::string& n) { done.push_back(n); });
    rm->loadAndCacheFile("1", "missing.txt", [&](const std::string& n) { done.push_back(n); });
    // Stops once both good downloads have reported, or after 100 frames. The three extra frames
    // give a wrong callback for missing.txt time to arrive.
    for (int i = 0; i < 100 && done.size() < 2; ++i) player.RunFrame();
    player.RunFrames(3);
    EXPECT_EQ(done.size(), 2u);
    EXPECT_EQ(FileHelper::ReadBytes(ResourceManager::LocalCachePath() + "notice.txt"),
              std::vector<uint8_t>({'n', 'e', 'w', 's'}));
    EXPECT_EQ(FileHelper::FileSize(ResourceManager::LocalCachePath() + "csv_Android.pakka3D"), 5);
    EXPECT_EQ(PlayerPrefs::GetString("notice.txt"), "7");
    EXPECT_EQ(PlayerPrefs::GetString(ResourceManager::KeyTemplateData), "9");
    EXPECT_FALSE(PlayerPrefs::HasKey("missing.txt"));
    EXPECT_EQ(Count("load url= file://" + server.string() + "/notice.txt?7"), 1u);
    EXPECT_EQ(Count("load url= file://" + server.string() + "/csv_Android.pakka3D"), 1u);
    EXPECT_EQ(Count("notice.txt 写入本地缓存,time="), 1u);

    done.clear();
    rm->loadAndCacheFile("1", "../escape.txt", [&](const std::string& n) { done.push_back(n); });
    // The source now exists before any frame runs, so a download that followed the name would find
    // it and write outside the cache folder, at the path checked below.
    Write(server / "../escape.txt", "x");
    for (int i = 0; i < 20; ++i) player.RunFrame();
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(fs::exists(root / "persistent/escape.txt"));
}

TEST(FileHelperTest, WritesReadsSizesAndDeletes) {
    // The process id in the name keeps parallel runs apart, and leftovers under the same name are
    // removed first.
    fs::path dir = fs::temp_directory_path() / ("file_helper_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::string file = (dir / "a/b/c.bin").string();
    std::vector<uint8_t> bytes = Bytes(300, 9);
    // A missing file gives -1 and nullopt, which keeps it distinct from an empty one.
    EXPECT_EQ(FileHelper::FileSize(file), -1);
    EXPECT_EQ(FileHelper::ReadBytes(file), std::nullopt);
    ASSERT_TRUE(FileHelper::WriteBytes(file, bytes));
    EXPECT_EQ(FileHelper::ReadBytes(file), bytes);
    ASSERT_TRUE(FileHelper::WriteText(file, "short"));  // replaces the whole content
    EXPECT_EQ(FileHelper::FileSize(file), 5);
    EXPECT_FALSE(fs::exists(file + ".part"));
    ASSERT_TRUE(FileHelper::WriteBytes((dir / "a/d.bin").string(), bytes));
    // The size counts subfolders: 5 bytes in a/b/c.bin plus 300 in a/d.bin.
    EXPECT_EQ(FileHelper::FolderSize(dir.string()), 305);
    EXPECT_TRUE(FileHelper::DeleteFile(file));
    EXPECT_FALSE(FileHelper::DeleteFile(file));
    EXPECT_TRUE(FileHelper::DeleteFolder(dir.string()));
    EXPECT_EQ(FileHelper::FolderSize(dir.string()), 0);
    Log::SetQuiet(true);
    // A plain file stands where a directory is needed, so creating anything below it must fail.
    // Logging is quiet because these failures are expected.
    std::ofstream((dir.string() + "_file")) << "x";
    EXPECT_FALSE(FileHelper::WriteText(dir.string() + "_file/inner.txt", "y"));
    EXPECT_FALSE(FileHelper::CreateFolder(dir.string() + "_file/sub"));
    Log::SetQuiet(false);
    fs::remove(dir.string() + "_file");
}

}  // namespace
