/*
 * Exercises ResManager against tiny bundles and loose files that each test writes for itself,
 * checking what comes back and what stays loaded or cached. A bundle-backed test writes its
 * bundles, then the manifest that lists them, then calls LoadManifestNow, and only after that asks
 * for assets by slash-separated names. Turning on AppConst::DebugMode sends the same calls to
 * files under data/Resources instead. ResManager and its two dictionaries are reached through one
 * shared instance, while the fixture's mgr shows which bundles are still held, so the order of
 * calls within a test matters.
 */
#include "BundlesFixture.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Resources.h"
#include "shell/env/Wiring.h"

using namespace bundletest;
using engine::AssetKind;

namespace {

// Builds a complete WAV file in memory: a 44-byte header, then `frames` silent samples, 16-bit
// mono at 8000 Hz. One sample is two bytes, so Wav(20) carries 40 bytes of data and is 84 bytes
// long. The tests tell clips apart by their sample count alone.
std::vector<uint8_t> Wav(int frames) {
    std::vector<uint8_t> b;
    // RIFF numbers are little-endian, so the low byte goes first whatever the byte order of the
    // host.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36, plus the samples. The byte rate 16000 is 8000 samples of 2
    // bytes and must change along with either of them.
    tag("RIFF"), u32(36 + frames * 2), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(8000),
        u32(16000), u16(2), u16(16), tag("data"), u32(frames * 2);
    for (int i = 0; i < frames; ++i) u16(0);
    return b;
}

class ResManagerTest : public BundlesTest {
protected:
    ResManager* res() { return ResManager::Ins(); }
    // Puts a loose file where debug mode looks for built-in resources, making missing subfolders
    // first. The stream is a temporary that closes at the end of the statement, so the file is
    // complete before the next load.
    void WriteResource(const std::string& rel, const std::vector<uint8_t>& b) {
        fs::path p = root / "data" / "Resources" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
};

// The extension may sit anywhere in the name, but what goes is the last four characters: "a.png/b"
// has seven and keeps "a.p". The match is case-sensitive, so "a.PNG" is left whole, and "b.jpeg"
// does not contain ".jpg".
TEST_F(ResManagerTest, TexturePathDropsTheLastFourCharacters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"icons/a.png", "icons/a"}, {"a.png/b", "a.p"},   {"x.jpg", "x"}, {"icons/a", "icons/a"},
        {"a.PNG", "a.PNG"},         {"b.jpeg", "b.jpeg"}, {".png", ""}};
    for (auto& c : cases) EXPECT_EQ(ResManager::TexturePath(c.in), c.out) << c.in;
    EXPECT_EQ(ResManager::Ins(), ResManager::Ins());
}

// The pictures differ in width (3, 5, 6 and later 7), so the width alone tells which source
// answered.
TEST_F(ResManagerTest, TexturesFromBundlesOrBuiltInResources) {
    Write("icons_a", {{"icons/a.png", AssetKind::Texture, Png(3, 2, root)}});
    Write("textures_common_discrete_coin", {{"coin.png", AssetKind::Texture, Png(5, 5, root)}});
    Write("textures_hero", {{"hero.png", AssetKind::Texture, Png(6, 1, root)}});
    Write("empty", {});
    // Layout is used here for the bundle file of "dep"; the manifest it writes lists nothing else,
    // so the WriteManifest after it has to come second to replace it with the full list.
    Layout({{"dep", {}}});
    WriteManifest({{"dep", {}},
                   {"icons_a", {"dep"}},
                   {"textures_common_discrete_coin", {}},
                   {"textures_hero", {}},
                   {"empty", {}}});
    LoadManifestNow();
    auto tex = res()->GetTexture("icons/a.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 3);
    // The bundle went right after; its dependency stays.
    EXPECT_FALSE(mgr->IsLoadedAB("icons_a"));
    EXPECT_TRUE(mgr->IsLoadedAB("dep"));
    // The two helpers add their own prefix: "coin" is found in textures_common_discrete_coin, and
    // "hero.png" loses its extension and is found in textures_hero.
    EXPECT_EQ(res()->getCommonImage("coin")->width(), 5);
    EXPECT_EQ(res()->GetTextureByDefault("hero.png")->width(), 6);
    // A listed bundle without assets and a name that is not listed both give a null texture.
    EXPECT_FALSE(res()->GetTexture("empty"));
    EXPECT_FALSE(res()->GetTexture("nothing"));

    AppConst::DebugMode = true;
    // Same name as the bundled 3 x 2 picture, so a width of 7 proves that the loose file was read.
    WriteResource("icons/a.png", Png(7, 7, root));
    auto builtin = res()->GetTexture("icons/a.png");
    ASSERT_TRUE(builtin);
    EXPECT_EQ(builtin->width(), 7);
}

TEST_F(ResManagerTest, TemplatesAndClipsTakeTheFirstAssetAndReleaseTheBundle) {
    Write("prefabs_panel",
          {{"assets/prefabs/panel.prefab", AssetKind::Prefab,
            Bytes(R"({"name":"Panel","children":[{"name":"Body"}]})")},
           {"assets/prefabs/other.prefab", AssetKind::Prefab, Bytes(R"({"name":"Other"})")}});
    Write("sounds_click", {{"click.wav", AssetKind::Audio, Wav(20)}});
    // The JSON stops in the middle of the components array, so the bundle opens but its template
    // cannot be parsed.
    Write("prefabs_broken",
          {{"broken.prefab", AssetKind::Prefab, Bytes(R"({"name":"B","components":[)")}});
    WriteManifest({{"prefabs_panel", {}}, {"sounds_click", {}}, {"prefabs_broken", {}}});
    LoadManifestNow();
    auto prefab = res()->LoadPrefab("Prefabs/Panel");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->rootName(), "Panel");
    EXPECT_FALSE(mgr->IsLoadedAB("prefabs_panel"));
    // The bundle is already released here; the template must be able to build its objects, child
    // included, without it.
    auto go = engine::Instantiate(*prefab);
    ASSERT_TRUE(go);
    EXPECT_NE(go->transform()->Find("Body"), nullptr);
    auto clip = res()->getAudioClip("sounds/click");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 20);
    EXPECT_FALSE(res()->LoadPrefab("prefabs/broken"));
    EXPECT_TRUE(Logged("broken.prefab")) << "the failure names the template";

    AppConst::DebugMode = true;
    WriteResource("Prefabs/Panel.prefab", Bytes(R"({"name":"BuiltinPanel"})"));
    WriteResource("Sounds/click.wav", Wav(9));
    WriteResource("Sounds/notaclip.png", Png(1, 1, root));
    EXPECT_EQ(res()->LoadPrefab("Prefabs/Panel")->rootName(), "BuiltinPanel");
    EXPECT_EQ(res()->getAudioClip("Sounds/click")->samples(), 9);
    // A missing file gives null, but a file that exists under the name and is not audio throws, so
    // callers have to expect both.
    EXPECT_FALSE(res()->getAudioClip("Sounds/none"));
    EXPECT_THROW(res()->getAudioClip("Sounds/notaclip"), engine::AssetError);
}

// A debug-mode miss names every folder of built-in resources it looked in, the development
// folders (resources.dev_dirs) included.
TEST_F(ResManagerTest, ADebugMissNamesEveryResourceFolderSearched) {
    AppConst::DebugMode = true;
    std::string dev1 = (root / "dev1").string(), dev2 = (root / "dev2").string();
    // Neither folder is created on disk: the message must name the folders searched, not just
    // those that exist.
    engine::Resources::SetExtraFolders({dev1, dev2});
    EXPECT_FALSE(res()->LoadPrefab("Prefabs/Nothing"));
    // The extra folders are static state; they are emptied before the checks so that later loads
    // do not search them.
    engine::Resources::SetExtraFolders({});
    // The order is the built-in folder first, then the extra ones as given. The space expected
    // after the last path pins the end of the list.
    std::string folders = (root / "data" / "Resources").string() + ", " + dev1 + ", " + dev2;
    EXPECT_TRUE(log.Logged(engine::LogLevel::Warning,
                           "LoadPrefab Prefabs/Nothing: not in " + folders + " "))
        << ::testing::PrintToString(log.Texts());
}

TEST_F(ResManagerTest, EffectJsonIsCachedByTheNameAsRequested) {
    // The atlas text comes first, so taking the first text asset would return "no" instead of the
    // JSON.
    Write("effect_hit", {{"effect/hit.atlas.txt", AssetKind::Text, Bytes("no")},
                         {"effect/hit.json", AssetKind::Text, Bytes("{\"v\":1}")}});
    // Only the bundle's name contains json, not its asset's, and it is the asset's name that
    // counts.
    Write("effect_nojson", {{"effect/readme.txt", AssetKind::Text, Bytes("x")}});
    WriteManifest({{"effect_hit", {}}, {"effect_nojson", {}}});
    LoadManifestNow();
    EXPECT_EQ(res()->LoadEffectJsonTxt("Effect/Hit"), "{\"v\":1}");
    EXPECT_FALSE(mgr->IsLoadedAB("effect_hit"));
    // The cache answers without the bundle: change the file, the text stays.
    Write("effect_hit", {{"effect/hit.json", AssetKind::Text, Bytes("{\"v\":2}")}});
    EXPECT_EQ(res()->LoadEffectJsonTxt("Effect/Hit"), "{\"v\":1}");
    EXPECT_FALSE(mgr->IsLoadedAB("effect_hit"));
    // Another letter case is another entry, read from the bundle.
    EXPECT_EQ(res()->LoadEffectJsonTxt("effect/hit"), "{\"v\":2}");
    EXPECT_EQ(res()->dictJsonMap.size(), 2u);
    res()->ClearJsonTxtCache();
    EXPECT_TRUE(res()->dictJsonMap.empty());
    EXPECT_EQ(res()->LoadEffectJsonTxt("Effect/Hit"), "{\"v\":2}");
    // No asset named like json: empty every time, nothing cached, the bundle stays.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(res()->LoadEffectJsonTxt("effect/nojson"), "");
    EXPECT_EQ(res()->dictJsonMap.count("effect/nojson"), 0u);
    EXPECT_TRUE(mgr->IsLoadedAB("effect_nojson"));
    EXPECT_EQ(res()->LoadEffectJsonTxt("effect/none"), "");
}

// A picture whose name says json, listed first, is no effect JSON: the text asset after it is
// taken, and nothing else is cached. A name with nothing to give warns once, with its reason.
TEST_F(ResManagerTest, EffectJsonIsATextAssetAndAMissingOneWarnsOnce) {
    Write("effect_spark", {{"effect/spark_json.png", AssetKind::Texture, Png(2, 2, root)},
                           {"effect/spark.json", AssetKind::Text, Bytes("{\"v\":3}")}});
    Write("effect_picture", {{"effect/picture_json.png", AssetKind::Texture, Png(2, 2, root)}});
    WriteManifest({{"effect_spark", {}}, {"effect_picture", {}}});
    LoadManifestNow();
    EXPECT_EQ(res()->LoadEffectJsonTxt("effect/spark"), "{\"v\":3}");
    // Lookups use at() and count() because operator[] would insert the very entry being checked.
    EXPECT_EQ(res()->dictJsonMap.at("effect/spark"), "{\"v\":3}");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"effect/picture", "bundle effect_picture has no text asset named like json"},
        {"effect/none", "no bundle effect_none is loaded or listed"},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(res()->LoadEffectJsonTxt(c.name), "") << c.name;
        EXPECT_EQ(res()->dictJsonMap.count(c.name), 0u) << c.name;
        // Three calls per name and one line in the log. The searched text holds both name and
        // reason, so the two cases are counted apart.
        EXPECT_EQ(log.Count(std::string("LoadEffectJsonTxt ") + c.name + ": " + c.reason), 1u)
            << c.name;
    }
}

TEST_F(ResManagerTest, EffectAtlasComesFromATemplateAndIsCachedEvenWhenAbsent) {
    Write("atlas_common",
          {{"atlas/common.atlas", AssetKind::Atlas,
            Bytes(R"({"texture":"common.png","sprites":[{"name":"f1","w":2,"h":2}]})")},
           {"atlas/common.png", AssetKind::Texture, Png(4, 4, root)}});
    // The template holds no atlas of its own; its UIAtlas component refers to one in atlas_common.
    // The manifest must therefore list that bundle as a dependency, or the reference has nothing
    // to resolve to. The text listed ahead must not keep the template from being found.
    Write(
        "effect_fire",
        {{"effect/fire.txt", AssetKind::Text, Bytes("x")},
         {"effect/fire.prefab", AssetKind::Prefab,
          Bytes(
              R"({"name":"Fire","components":[{"type":"UIAtlas","atlas":"atlas/common.atlas"}]})")}});
    Write("effect_plain",
          {{"effect/plain.prefab", AssetKind::Prefab, Bytes(R"({"name":"Plain"})")}});
    WriteManifest({{"atlas_common", {}}, {"effect_fire", {"atlas_common"}}, {"effect_plain", {}}});
    LoadManifestNow();
    auto atlas = res()->LoadEffectUIAtlas("effect/fire");
    ASSERT_TRUE(atlas);
    EXPECT_NE(atlas->GetSprite("f1"), nullptr);
    EXPECT_FALSE(mgr->IsLoadedAB("effect_fire"));
    EXPECT_TRUE(mgr->IsLoadedAB("atlas_common"));
    EXPECT_EQ(res()->LoadEffectUIAtlas("effect/fire").get(), atlas.get());
    // A template without a UIAtlas yields null, and that null is stored as well: the key is
    // present in the map although the atlas is not.
    EXPECT_FALSE(res()->LoadEffectUIAtlas("effect/plain"));
    EXPECT_EQ(res()->dictAtlasMap.count("effect/plain"), 1u);
    EXPECT_FALSE(res()->LoadEffectUIAtlas("effect/none"));
    res()->dictJsonMap["a"] = "b";
    res()->ClearAllCacheAsset();
    EXPECT_TRUE(res()->dictAtlasMap.empty());
    EXPECT_TRUE(res()->dictJsonMap.empty());
    EXPECT_TRUE(atlas);  // clearing drops the cache's hold only
}

TEST_F(ResManagerTest, UnloadAndClearNormaliseAndDoNothingInDebugMode) {
    Layout({{"common", {}}, {"ui_panel", {"common"}}, {"prefabs_fonts_main", {}}});
    LoadManifestNow();
    // Loading UI/Panel brings in common as its dependency, so two requests leave three bundles
    // loaded.
    for (const char* n : {"UI/Panel", "prefabs/fonts/main"}) ASSERT_TRUE(mgr->GetAssetBundle(n));
    res()->dictJsonMap["x"] = "y";

    AppConst::DebugMode = true;
    res()->UnloadAssetBundle("UI/Panel", true, true);
    res()->ClearAllAssetBundle();
    EXPECT_EQ(mgr->dictAbLoaded.size(), 3u);
    EXPECT_EQ(res()->dictJsonMap.size(), 1u);

    AppConst::DebugMode = false;
    // The second argument decides about dependencies: with false only ui_panel goes and common
    // stays, with true common goes too. The bundle is fetched again between the calls because each
    // one needs it loaded.
    res()->UnloadAssetBundle("UI/Panel", false, false);
    EXPECT_FALSE(mgr->IsLoadedAB("ui_panel"));
    EXPECT_TRUE(mgr->IsLoadedAB("common"));
    ASSERT_TRUE(mgr->GetAssetBundle("UI/Panel"));
    res()->UnloadAssetBundle("UI/Panel", true, false);
    EXPECT_FALSE(mgr->IsLoadedAB("common"));
    ASSERT_TRUE(mgr->GetAssetBundle("UI/Panel"));
    // All three bundles are loaded again at this point. The clear keeps the font bundle and also
    // empties the JSON cache.
    res()->ClearAllAssetBundle();
    EXPECT_EQ(mgr->dictAbLoaded.size(), 1u);  // the font bundle
    EXPECT_TRUE(res()->dictJsonMap.empty());
}

TEST_F(ResManagerTest, TextsComeFromBuiltInResourcesInEveryMode) {
    WriteResource("Config/notice.txt", Bytes("hello"));
    for (bool debug : {false, true}) {
        AppConst::DebugMode = debug;
        EXPECT_EQ(res()->LoadTxt("Config/notice"), "hello");
    }
    EXPECT_EQ(res()->LoadTxt("Config/none"), "");
    EXPECT_TRUE(Logged("LoadTxt Error path=Config/none"));
    int collected = 0;
    // The hook stands in for the script collector and counts its runs: ClearMemory and LuaGC must
    // each trigger one.
    Wiring::Get().luaFullGc = [&] { ++collected; };
    res()->ClearMemory();
    res()->LuaGC();
    EXPECT_EQ(collected, 2);
    // The lambda refers to the local counter, so the hook must be gone before this test returns.
    Wiring::Get().luaFullGc = nullptr;
}

}  // namespace
