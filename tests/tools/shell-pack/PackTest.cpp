/*
 * Packs the demo content into a scratch folder and checks what pack::Pack wrote: the file list,
 * the archives, the script bundles and the server tree. One test also loads the result back
 * through the shell's own managers. The fixture supplies the scratch folder, the demo path and a
 * muted log; tests that change content copy the demo first, so the repository's copy stays as it
 * is. Read and Snapshot turn files and trees into strings and maps, which lets refused, repeated
 * and copied packs be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/io/Md5.h"
#include "engine/io/ZipReader.h"

#include <map>
#include <regex>
#include <set>
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/LuaBundleSource.h"
#include "shell/assets/ResManager.h"
#include "shell/script/ScriptRegistry.h"
#include "tests/support/Paths.h"
#include "tools/shell-pack/Packer.h"

namespace fs = std::filesystem;
using engine::AssetBundle;

namespace {

// A file that cannot be opened reads as an empty string, with no error; where that matters the
// caller asserts on the content.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file that is already there. The stream is a temporary, closed at the end of the
// statement, so the bytes are on disk before the next Pack reads them.
void Put(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test programs running side by side out of each other's
        // folders; the removal below clears what a killed run with the same id left.
        tmp = fs::temp_directory_path() /
              ("pack-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        demo = fs::path(testsupport::SourceDir()) / "demo" / "content";
        // The empty sink drops log lines during the test. The one it replaces is kept for
        // TearDown, which gtest also runs after a failed ASSERT.
        previous = engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
    }
    void TearDown() override {
        engine::Log::SetCapture(previous);
        fs::remove_all(tmp);
    }
    fs::path tmp, demo;
    engine::Log::Sink previous;
};

TEST_F(PackTest, DemoContentPacksAndLoadsBack) {
    fs::path out = tmp / "out";
    std::vector<std::string> progress;
    pack::Options opt;
    // Only a file name: the archive is written below the output folder and opened further down as
    // out/shell.apk.
    opt.apk = "shell.apk";
    opt.progress = [&](const std::string& l) { progress.push_back(l); };
    auto r = pack::Pack(demo, out, opt);
    EXPECT_FALSE(progress.empty());
    // Build order: every bundle after its dependencies.
    auto pos = [&](const std::string& n) {
        // An absent name gets the position size(), which is less than no other, so a dependency
        // missing from the manifest fails the comparisons below.
        return std::find(r.manifestOrder.begin(), r.manifestOrder.end(), n) -
               r.manifestOrder.begin();
    };
    EXPECT_LT(pos("atlas_common"), pos("prefabs_panels_hello"));
    EXPECT_LT(pos("textures_common_discrete_coin"), pos("prefabs_panels_hello"));
    // This bundle stays out of the manifest and is expected loose in StreamingAssets instead, as
    // checked below.
    EXPECT_EQ(std::count(r.manifestOrder.begin(), r.manifestOrder.end(), "uiprogresspanel"), 0);

    // File list: every OS-folder file, KiB rounded up, the file's MD5, CR LF after each record.
    fs::path os = out / "Android";
    std::string list = Read(os / "fileList.txt");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
    size_t records = 0;
    // Each pass cuts one record at its CR LF and steps two bytes past it. The walk relies on the
    // list ending in CR LF: the last step then lands exactly on list.size().
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find("\r\n", at);
        std::string rec = list.substr(at, end - at);
        at = end + 2;
        // Name, size and MD5 are split at two tabs. In "a\t2\tm" t1 is 1 and t2 is 3, so the size
        // is the one character at 2 and the MD5 starts at 4.
        size_t t1 = rec.find('\t'), t2 = rec.find('\t', t1 + 1);
        std::string name = rec.substr(0, t1);
        uint64_t size = fs::file_size(os / name);
        EXPECT_EQ(rec.substr(t1 + 1, t2 - t1 - 1), std::to_string((size + 1023) / 1024)) << name;
        EXPECT_EQ(rec.substr(t2 + 1), *engine::io::Md5File((os / name).string())) << name;
        ++records;
    }
    EXPECT_EQ(records, r.manifestOrder.size() + 1);  // the manifest bundle is listed too
    EXPECT_EQ(Read(os / "version.txt"), "10000");
    EXPECT_EQ(Read(out / "StreamingAssets" / "agent.txt"), "QX");
    EXPECT_TRUE(fs::exists(out / "StreamingAssets" / "uiprogresspanel"));
    EXPECT_TRUE(fs::exists(out / "StreamingAssets" / "tip"));

    // The first-run archive holds the OS folder, its folder entry first.
    {
        engine::io::ZipReader zip;
        ASSERT_TRUE(zip.Open((out / "StreamingAssets" / "Android.zip").string()));
        engine::io::ZipReader::Entry e;
        ASSERT_TRUE(zip.Next(e));
        EXPECT_EQ(e.name, "Android/");
        std::set<std::string> names;
        while (zip.Next(e)) names.insert(e.name);
        EXPECT_TRUE(names.count("Android/version.txt"));
        EXPECT_TRUE(names.count("Android/fileList.txt"));
        EXPECT_TRUE(names.count("Android/Android"));
        // The folder entry was taken by the first Next and is not in the set. The 2 stands for
        // version.txt and fileList.txt, which come on top of the listed files.
        EXPECT_EQ(names.size(), records + 2);
    }
    {
        engine::io::ZipReader apk;
        ASSERT_TRUE(apk.Open((out / "shell.apk").string()));
        std::vector<uint8_t> agent;
        EXPECT_TRUE(apk.ReadEntry("assets/agent.txt", agent));
        EXPECT_EQ(std::string(agent.begin(), agent.end()), "QX");
    }

    // Load it as the shell does: manifest, bundles with dependencies, templates, Lua.
    engine::Scene scene;
    // GameObject::Create and Instantiate are given no scene below, so this one has to be current
    // before they run.
    scene.MakeCurrent();
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    engine::ui::RegisterComponents(engine::ComponentRegistry::Get());
    RegisterScriptComponents(engine::ComponentRegistry::Get());  // the panel's LuaBaseGUI
    // The pack's output serves directly as the persistent folder, and the two mode switches below
    // select it, so the bundles load without an unpacking step.
    engine::Application::persistentDataPath = out.string();
    engine::Application::platform = engine::RuntimePlatform::LinuxPlayer;
    AssetbundleManager::streamingAssetMode = false;
    AssetbundleManager::persistentMode = true;
    auto boot = engine::GameObject::Create("GameManager");
    auto* mgr = boot->AddComponent<AssetbundleManager>();
    bool ready = false;
    // Readiness is reported through the callback, so frames are run before the flag is read.
    mgr->Init([&] { ready = true; });
    player.RunFrames(2);
    ASSERT_TRUE(ready);
    EXPECT_EQ(mgr->manifest->GetAllAssetBundles(), r.manifestOrder);

    auto prefab = ResManager::Ins()->LoadPrefab("Prefabs/Panels/Hello");
    ASSERT_TRUE(prefab);
    // The test never asks for the atlas itself; it must have come in as a dependency of the
    // prefab.
    EXPECT_TRUE(mgr->IsLoadedAB("atlas_common"));
    auto panel = engine::Instantiate(*prefab);
    ASSERT_TRUE(panel);
    auto* sprite = panel->transform()->Find("bg")->gameObject()->GetComponent<engine::UISprite>();
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->atlas);
    EXPECT_TRUE(sprite->isValid());
    EXPECT_EQ(sprite->atlas->GetSprite("button")->borderLeft, 4);
    auto* coin = panel->transform()->Find("coin")->gameObject()->GetComponent<engine::UITexture>();
    ASSERT_TRUE(coin->mainTexture);
    EXPECT_EQ(coin->mainTexture->width(), 16);
    EXPECT_EQ(ResManager::Ins()->getCommonImage("coin.png")->width(), 16);
    EXPECT_NE(ResManager::Ins()->LoadEffectJsonTxt("effect/hit").find("\"fps\": 12"),
              std::string::npos);
    EXPECT_EQ(ResManager::Ins()->getAudioClip("sounds/click")->samples(), 2205);

    // Scripts directly under lua/ go into lua.pakka3d, those of lua/game into lua_game.pakka3d,
    // where a module is found by its bare file name. The bundles are read from their bytes,
    // without the asset manager.
    for (auto& [bundle, module, text] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"lua.pakka3d", "StartUp.lua.bytes", "require \"game/Hello\""},
             {"lua_game.pakka3d", "Hello.lua.bytes", "hello from lua_game.pakka3d"}}) {
        std::ifstream in(os / bundle, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        std::string error, code;
        auto sb = LoadScriptBundle(bytes, error, bundle);
        ASSERT_TRUE(sb) << error;
        ASSERT_TRUE(sb->ReadText(module, code)) << module;
        EXPECT_NE(code.find(text), std::string::npos) << module;
    }
    // The scene is emptied before the static instances are dropped, and the switches go back to
    // the values the reset step gives them, so nothing here reaches a later test.
    scene.Clear();
    AssetbundleManager::Ins.reset();
    ResManager::_ins.reset();
    AssetbundleManager::streamingAssetMode = true;
    AssetbundleManager::persistentMode = false;
}

TEST_F(PackTest, SameInputSameBytesAndOnlyChangedContentChangesItsMd5) {
    fs::path src = tmp / "src";
    fs::copy(demo, src, fs::copy_options::recursive);
    pack::Options quiet;
    pack::Pack(src, tmp / "a", quiet);
    pack::Pack(src, tmp / "b", quiet);
    // Archives and the server copy are compared too, so neither packing time nor folder iteration
    // order may reach the output.
    for (auto& f : fs::recursive_directory_iterator(tmp / "a")) {
        if (!f.is_regular_file()) continue;
        auto rel = fs::relative(f.path(), tmp / "a");
        EXPECT_EQ(Read(f.path()), Read(tmp / "b" / rel)) << rel;
    }
    Put(src / "effect/hit/hit.json", "{\"name\": \"hit2\"}");
    // Goes to a fresh folder: a and b already hold other content under this version, which Pack
    // refuses to replace without force.
    pack::Pack(src, tmp / "c", quiet);
    std::string before = Read(tmp / "a/Android/fileList.txt"),
                after = Read(tmp / "c/Android/fileList.txt");
    auto line = [](const std::string& list, const std::string& name) {
        // The tab ends the name, so "effect_hit" cannot match a longer name that starts with it.
        // The name must be listed, as substr throws on npos.
        size_t at = list.find(name + "\t");
        return list.substr(at, list.find("\r\n", at) - at);
    };
    EXPECT_NE(line(before, "effect_hit"), line(after, "effect_hit"));
    EXPECT_EQ(line(before, "atlas_common"), line(after, "atlas_common"));
    EXPECT_EQ(line(before, "lua.pakka3d"), line(after, "lua.pakka3d"));
}

// A tree of every file below `dir` with its bytes (the staging folder would show up here).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // A folder that was never made counts as an empty one; the iterator would throw on it.
    if (!fs::exists(dir)) return files;
    // Keys are relative to dir with forward slashes, so trees under different roots can compare
    // equal. Folders without files leave no entry.
    for (auto& f : fs::recursive_directory_iterator(dir))
        if (f.is_regular_file())
            files[fs::relative(f.path(), dir).generic_string()] = Read(f.path());
    return files;
}

TEST_F(PackTest, LuaSyntaxErrorStopsThePackNamingFileAndLineAndWritesNothing) {
    fs::path src = tmp / "src", out = tmp / "out";
    fs::copy(demo, src, fs::copy_options::recursive);
    pack::Pack(src, out, {});
    auto before = Snapshot(out);
    // The doubled "=" is on the script's fourth line, which the ":4:" expected in the message
    // refers to.
    Put(src / "lua/game/Broken.lua", "local a = 1\nlocal b = 2\nif a then\n  b = = 3\nend\n");
    try {
        pack::Pack(src, out, {});
        ADD_FAILURE() << "a script that does not compile was packed";
    } catch (const pack::PackError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find((src / "lua/game/Broken.lua").string() + ":4:"), std::string::npos)
            << what;
    }
    // The failed pack must leave the earlier output as it was, with no file added, changed or left
    // over from staging.
    EXPECT_EQ(Snapshot(out), before);
    // Also when nothing was packed before.
    EXPECT_THROW(pack::Pack(src, tmp / "fresh", {}), pack::PackError);
    EXPECT_TRUE(Snapshot(tmp / "fresh").empty());
}

TEST_F(PackTest, NewContentUnderAnUnchangedVersionIsRefusedUnlessForced) {
    fs::path src = tmp / "src", out = tmp / "out";
    fs::copy(demo, src, fs::copy_options::recursive);
    pack::Pack(src, out, {});
    pack::Pack(src, out, {});  // same content, same version: fine
    auto before = Snapshot(out);
    Put(src / "effect/hit/hit.json", "{\"name\": \"hit3\"}");
    // Caught by hand instead of with EXPECT_THROW because the message is checked as well;
    // ADD_FAILURE is reached only if Pack returns.
    try {
        pack::Pack(src, out, {});
        ADD_FAILURE() << "new content under the old version was packed";
    } catch (const pack::PackError& e) {
        EXPECT_NE(std::string(e.what()).find("under version 10000"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(out), before);
    pack::Options force;
    force.force = true;
    pack::Pack(src, out, force);
    EXPECT_NE(Read(out / "Android/fileList.txt"), before["Android/fileList.txt"]);
    // A raised version needs no force.
    std::string toml = Read(src / "pack.toml");
    // If the pattern matched nothing, the version would stay at 10000 and the pack below would
    // throw, since the content changes as well.
    Put(src / "pack.toml",
        std::regex_replace(toml, std::regex("version = \"10000\""), "version = \"10001\""));
    Put(src / "effect/hit/hit.json", "{\"name\": \"hit4\"}");
    pack::Pack(src, out, {});
    EXPECT_EQ(Read(out / "Android/version.txt"), "10001");
}

TEST_F(PackTest, ServerTreeIsLaidOutAsTheClientFetchesIt) {
    struct Case {
        const char* channel;
        const char* folder;
    } cases[] = {{"QX", "server/Res/Android"}, {"XY", "server/XY/Res/Android"}};
    for (auto& c : cases) {
        fs::path src = tmp / c.channel, out = tmp / (std::string("out-") + c.channel);
        fs::copy(demo, src, fs::copy_options::recursive);
        std::string toml = Read(src / "pack.toml");
        Put(src / "pack.toml", std::regex_replace(toml, std::regex("channel = \"QX\""),
                                                  std::string("channel = \"") + c.channel + "\""));
        auto r = pack::Pack(src, out, {});
        // The URL names the server root for either channel; the channel's own folder is not part
        // of it.
        EXPECT_EQ(r.contentUrl,
                  "file://" + fs::absolute(out / "server").lexically_normal().string());
        // substr(7) drops "server/". QX therefore maps to "Res", while XY gets its name in front:
        // "XY/Res".
        EXPECT_EQ(pack::ServerFolder(c.channel) + "/Android", std::string(c.folder).substr(7));
        auto os = Snapshot(out / "Android");
        EXPECT_EQ(Snapshot(out / c.folder), os) << c.channel;
        // Keeps the comparison above from passing on two empty trees.
        EXPECT_TRUE(os.count("version.txt") && os.count("fileList.txt") && os.count("Android"))
            << c.channel;
    }
}

TEST_F(PackTest, BytecodeScriptsLoadAndThePackagedSettingsAllowThem) {
    fs::path src = tmp / "src", out = tmp / "out";
    fs::copy(demo, src, fs::copy_options::recursive);
    // Put at the top because a TOML key after a table header would belong to that table. The old
    // text is read in full before Put opens the file for writing.
    Put(src / "pack.toml", "lua_bytecode = true\n" + Read(src / "pack.toml"));
    pack::Pack(src, out, {});
    EXPECT_NE(Read(out / "StreamingAssets/settings.toml")
                  .find(std::string(pack::kBytecodeSetting) + " = true"),
              std::string::npos);
    std::ifstream in(out / "Android/lua_game.pakka3d", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::string error, code;
    auto sb = LoadScriptBundle(bytes, error, "lua_game.pakka3d");
    ASSERT_TRUE(sb) << error;
    ASSERT_TRUE(sb->ReadText("Hello.lua.bytes", code));
    EXPECT_EQ(code.substr(0, 3), "\x1bLJ");  // LuaJIT's bytecode signature
    // Source packs carry no settings file.
    pack::Pack(demo, tmp / "plain", {});
    EXPECT_FALSE(fs::exists(tmp / "plain/StreamingAssets/settings.toml"));
}

// Sizes are rounded up to whole KiB: 0 stays 0, 1 and 1024 both give 1, and 1025 gives (1025 +
// 1023) / 1024 = 2. The record is built from plain values, so no fixture is needed.
TEST(PackFormat, FileListRecords) {
    struct Case {
        uint64_t bytes;
        const char* record;
    } cases[] = {{0, "a\t0\tm\r\n"},
                 {1, "a\t1\tm\r\n"},
                 {1024, "a\t1\tm\r\n"},
                 {1025, "a\t2\tm\r\n"},
                 {10 * 1024 * 1024, "a\t10240\tm\r\n"}};
    for (auto& c : cases) EXPECT_EQ(pack::FileListRecord("a", c.bytes, "m"), c.record) << c.bytes;
}

}  // namespace
