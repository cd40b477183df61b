/*
 * Lays out small bundle folders on disk and checks what the manager loads, shares, unloads and
 * logs. A test writes the bundles with their dependencies and then loads the manifest, because a
 * bundle that is not loaded yet cannot be found without it. A request turns the name into a key,
 * looks in dictAbLoaded and otherwise loads the dependencies and the bundle; the tests read that
 * table to see what stayed. Init works as a task, so its tests run player frames before checking.
 * The last test turns bundle bytes into a script bundle.
 */
#include "BundlesFixture.h"
#include "engine/asset/TextAsset.h"
#include "engine/io/FileUrl.h"
#include "shell/update/UITip.h"

using namespace bundletest;
using engine::AssetBundle;
using Entry = engine::AssetBundleManifest::Entry;

namespace {

using AssetbundleManagerTest = BundlesTest;

TEST_F(AssetbundleManagerTest, NameKeysInAnyCaseAddressOneFileLoadedOnce) {
    Layout({{"textures_hero_card01.pakka3d", {}}});
    LoadManifestNow();
    auto a = mgr->GetAssetBundle("Textures/Hero/Card01.pakka3D");
    ASSERT_TRUE(a);
    auto b = mgr->GetAssetBundle("textures/hero/card01.pakka3d");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(mgr->dictAbLoaded.size(), 1u);
    EXPECT_TRUE(mgr->IsLoadedAB("textures_hero_card01.pakka3d"));
    EXPECT_EQ(a->path(), os.string() + "/textures_hero_card01.pakka3d");
    struct Case {
        const char* in;
        const char* key;
    } cases[] = {{"Textures/Hero/Card01.pakka3D", "textures_hero_card01.pakka3d"},
                 {"prefabs/fonts/Main", "prefabs_fonts_main"},
                 {"A", "a"},
                 {"already_key", "already_key"}};
    // The key is the name in lower case with "/" turned into "_". A name that is already a key
    // comes through unchanged, so keys and names can both be passed to GetAssetBundle.
    for (auto& c : cases) EXPECT_EQ(AssetbundleManager::NormalizeName(c.in), c.key);
}

TEST_F(AssetbundleManagerTest, DependenciesLoadFirstOnceAndAreSetForReferences) {
    Layout({{"common", {}},
            {"atlas_ui", {"common"}},
            {"panel_a", {"atlas_ui"}},
            {"panel_b", {"atlas_ui", "common"}}});
    LoadManifestNow();
    // One request brings in the whole chain: "panel_a" needs "atlas_ui", which needs "common".
    auto a = mgr->GetAssetBundle("panel_a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(mgr->IsLoadedAB("common"));
    EXPECT_TRUE(mgr->IsLoadedAB("atlas_ui"));
    auto common = mgr->dictAbLoaded["common"];
    // A request whose dependencies are loaded loads only itself.
    auto b = mgr->GetAssetBundle("Panel_B");
    ASSERT_TRUE(b);
    // The same object as before shows that the shared dependency was not loaded again for
    // "panel_b", although it is reached both directly and through "atlas_ui".
    EXPECT_EQ(mgr->dictAbLoaded["common"].get(), common.get());
    EXPECT_EQ(mgr->dictAbLoaded.size(), 4u);
    // A loaded bundle comes back without consulting the manifest.
    mgr->manifest.reset();
    EXPECT_EQ(mgr->GetAssetBundle("panel_a").get(), a.get());
}

TEST_F(AssetbundleManagerTest, UnloadingFontsDependenciesAndEverything) {
    Layout({{"common", {}},
            {"art_fonts_title.pakka3d", {}},
            {"atlas", {"common"}},
            {"panel", {"atlas"}},
            {"other", {"common"}}});
    LoadManifestNow();
    // The three requests fill five entries: the font, "panel" with "atlas" and "common", and
    // "other", whose dependency is loaded by then.
    for (const char* n : {"art/fonts/title.pakka3d", "panel", "other"})
        ASSERT_TRUE(mgr->GetAssetBundle(n)) << n;
    auto font = mgr->dictAbLoaded["art_fonts_title.pakka3d"];
    auto txt = font->LoadAsset<engine::TextAsset>("art_fonts_title.pakka3d.txt");

    // A font bundle stays loaded even when its unloading is asked for by the right key and with
    // true, and the asset taken from it stays alive.
    mgr->UnloadAB("art_fonts_title.pakka3d", true);
    EXPECT_TRUE(mgr->IsLoadedAB("art_fonts_title.pakka3d"));
    EXPECT_TRUE(txt);
    // Keys only: upper case or "/" finds nothing.
    mgr->UnloadAB("PANEL", false);
    mgr->UnloadAB("other/", false);
    EXPECT_EQ(mgr->dictAbLoaded.size(), 5u);

    // No reference counting: the shared "common" goes although "other" still needs it.
    auto panelTxt = mgr->dictAbLoaded["panel"]->LoadAsset<engine::TextAsset>("panel.txt");
    // The reference is kept because the table entry goes away below, and the bundle's state is
    // still needed to show that it was really unloaded.
    auto commonBundle = mgr->dictAbLoaded["common"];
    mgr->UnloadAbAndDepend("panel", true);
    EXPECT_FALSE(mgr->IsLoadedAB("panel"));
    EXPECT_FALSE(mgr->IsLoadedAB("atlas"));
    EXPECT_FALSE(mgr->IsLoadedAB("common"));
    EXPECT_TRUE(mgr->IsLoadedAB("other"));
    EXPECT_TRUE(commonBundle->isUnloaded());
    EXPECT_FALSE(panelTxt);  // unload true destroyed what came from it

    ASSERT_TRUE(mgr->GetAssetBundle("panel"));
    mgr->ClearAllAB();
    // Clearing everything spares the font too, so one entry remains of the five.
    EXPECT_EQ(mgr->dictAbLoaded.size(), 1u);
    EXPECT_TRUE(mgr->IsLoadedAB("art_fonts_title.pakka3d"));
}

TEST_F(AssetbundleManagerTest, FailuresReturnNullWithTheirLinesAndLeaveNoEntry) {
    // Before the manifest: the not-found line with the key and the name.
    Layout({{"a", {}}, {"needs_missing", {"missing"}}});
    EXPECT_FALSE(mgr->GetAssetBundle("A"));
    EXPECT_TRUE(Logged("error : 没有找到对应的资源a    A"));
    // An empty name is logged with a fixed text in the place where the name would stand.
    EXPECT_FALSE(mgr->GetAssetBundle(""));
    EXPECT_TRUE(Logged("error : 没有找到对应的资源  资源为空"));

    // The new manifest lists "missing" and "corrupt", neither of which has a usable file. Such
    // requests get past the manifest and fail at the path or on opening, each with its own log
    // line.
    WriteManifest({{"a", {}}, {"missing", {}}, {"needs_missing", {"missing"}}, {"corrupt", {}}});
    LoadManifestNow();
    EXPECT_FALSE(mgr->GetAssetBundle("Missing"));
    EXPECT_TRUE(Logged("get asset bundle final path not find:>>>>>>>>>>>>>>>>>>>>>>>>>" +
                       os.string() + "/missing"));
    // A missing dependency does not stop the bundle itself.
    EXPECT_TRUE(mgr->GetAssetBundle("needs_missing"));
    { std::ofstream((os / "corrupt"), std::ios::binary) << "PK\x03\x04 truncated"; }
    EXPECT_FALSE(mgr->GetAssetBundle("corrupt"));
    EXPECT_TRUE(Logged((os / "corrupt").string() + ": "));
    EXPECT_FALSE(mgr->IsLoadedAB("corrupt"));
    // "missing" has failed twice by now, once by request and once as a dependency. A failure
    // leaves no null entry, which is what lets the later request succeed.
    EXPECT_EQ(mgr->dictAbLoaded.count("missing"), 0u);
    // The next request tries again.
    Write("missing", {{"m.txt", engine::AssetKind::Text, Bytes("m")}});
    EXPECT_TRUE(mgr->GetAssetBundle("missing"));
}

TEST_F(AssetbundleManagerTest, ACycleInAManifestMadeInMemoryEnds) {
    Layout({{"x", {}}, {"y", {}}});
    LoadManifestNow();
    // The files have no dependencies in their own manifest, so the cycle is put in by hand: "x"
    // needs "y" and "y" needs "x". The request must return with both loaded.
    mgr->manifest = engine::MakeRef<engine::AssetBundleManifest>(
        std::vector<Entry>{{"x", {"y"}}, {"y", {"x"}}});
    EXPECT_TRUE(mgr->GetAssetBundle("x"));
    EXPECT_TRUE(mgr->IsLoadedAB("y"));
}

TEST_F(AssetbundleManagerTest, InitLoadsTheManifestAsATaskFromEitherFolder) {
    Layout({{"lua_main.pakka3d", {}}, {"common", {}}});
    for (bool persistent : {false, true}) {
        if (persistent) {
            fs::create_directories(root / "persistent");
            // The folder is moved, not copied, so the second pass cannot succeed by reading the
            // streaming folder. The variable follows the move because the checks below build their
            // paths from it.
            fs::rename(os, root / "persistent" / "Android");
            os = root / "persistent" / "Android";
        }
        AssetbundleManager::streamingAssetMode = !persistent;
        AssetbundleManager::persistentMode = persistent;
        // The manifest of the first pass must go, or the second pass could succeed without loading
        // anything.
        mgr->manifest.reset();
        int called = 0;
        mgr->Init([&] { ++called; });
        player.RunFrames(2);
        EXPECT_EQ(called, 1);
        ASSERT_TRUE(mgr->manifest);
        EXPECT_EQ(mgr->manifest->GetAllAssetBundles(),
                  (std::vector<std::string>{"lua_main.pakka3d", "common"}));
        EXPECT_EQ(mgr->assetbundleRootPath, os.string());
        EXPECT_TRUE(mgr->mainBundle());
        EXPECT_TRUE(mgr->dictAbLoaded.empty());  // the main bundle is not in the table
        EXPECT_TRUE(Logged("main streaming path :file:///" + os.string() + "/Android"));
    }
}

// A "?" (or "#", "%", a space) in the persistent folder's path once cut the main bundle's URL
// at that character, and the launch ended on the network error tip.
TEST_F(AssetbundleManagerTest, TheManifestLoadsFromAFolderWithUrlCharactersInItsPath) {
    Layout({{"common", {}}});
    // If the path were put into the URL unescaped, "?" would start a query, "#" a fragment, and
    // "%41" would be decoded to "A". The last two bytes are one non-ASCII letter in UTF-8.
    fs::path odd = root / "per?sist #%41 \xc3\xbc";
    fs::create_directories(odd);
    fs::rename(os, odd / "Android");
    engine::Application::persistentDataPath = odd.string();
    AssetbundleManager::streamingAssetMode = false;
    AssetbundleManager::persistentMode = true;
    int called = 0;
    mgr->Init([&] { ++called; });
    player.RunFrames(2);
    EXPECT_EQ(called, 1);
    ASSERT_TRUE(mgr->manifest);
    EXPECT_FALSE(UITip::Ins());
    EXPECT_TRUE(
        Logged("main streaming path :" + engine::io::FileUrl(odd.string() + "/Android/Android")));
    EXPECT_TRUE(mgr->GetAssetBundle("common"));
}

TEST_F(AssetbundleManagerTest, ManifestFailureShowsTheTipAndStops) {
    // No main bundle at all, then one that is not a bundle.
    for (bool present : {false, true}) {
        if (present) std::ofstream(os / "Android") << "garbage";
        int called = 0;
        mgr->Init([&] { ++called; });
        player.RunFrames(2);
        // The callback is not called on failure, so whatever waits for the manifest does not go on
        // without it.
        EXPECT_EQ(called, 0);
        EXPECT_FALSE(mgr->manifest);
        EXPECT_TRUE(Logged("Network error, please try again later")) << present;
        // Without clearing, the line logged in the first pass would satisfy the check in the
        // second.
        log.Clear();
    }
}

}  // namespace

#include "shell/assets/LuaBundleSource.h"

namespace {

TEST_F(AssetbundleManagerTest, LuaBundleBytesBecomeAScriptBundle) {
    Write("lua_ui",
          {{"assets/lua/ui/main.lua.bytes", engine::AssetKind::Text, Bytes("return 'ui'")}});
    std::ifstream in(os / "lua_ui", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::string error;
    auto sb = LoadScriptBundle(bytes, error, "lua_ui");
    ASSERT_TRUE(sb) << error;
    std::string code;
    // The script is stored under a full asset path but read by its file name, and the case of the
    // letters does not matter.
    EXPECT_TRUE(sb->ReadText("Main.lua.bytes", code));
    EXPECT_EQ(code, "return 'ui'");
    EXPECT_FALSE(sb->ReadText("other.lua.bytes", code));
    // The name passed last is put in front of the error text, which tells the reader of a log
    // which bundle failed.
    EXPECT_FALSE(LoadScriptBundle(Bytes("not a bundle"), error, "lua_bad"));
    EXPECT_NE(error.find("lua_bad: "), std::string::npos);
}

}  // namespace
