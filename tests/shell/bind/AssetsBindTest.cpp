/*
 * Runs one long script against the asset and scene bindings of a started Lua state. The C++ side
 * writes small bundles and a manifest, loads the manifest and passes a bundle path in as a Lua
 * global. The script then checks the results with its own asserts, and a failed assert leaves
 * DoString as an lua::Error, which fails the test.
 */
#include "engine/bind/SceneBind.h"
#include "engine/lua/State.h"
#include "shell/bind/Bind.h"
#include "shell/env/Wiring.h"
#include "tests/shell/assets/BundlesFixture.h"

using namespace bundletest;
using engine::AssetKind;

namespace {

class AssetsBindTest : public BundlesTest {
protected:
    void SetUp() override {
        BundlesTest::SetUp();
        state = lua::State::Create();
        state->Start();
        bind::BindAssets(state->L());
        engine::lua_bind::BindScene(state->L());
    }
    void TearDown() override {
        // The test's hook captures a local of the test body by reference, and that local is gone
        // by now, so the hook is cleared before the state is released.
        Wiring::Get().luaFullGc = nullptr;
        state.reset();
        BundlesTest::TearDown();
    }
    std::unique_ptr<lua::State> state;
};

TEST_F(AssetsBindTest, ScriptsReachResManagerBundlesTexturesAndTemplates) {
    Write("icons_a", {{"icons/a.png", AssetKind::Texture, Png(3, 2, root)}});
    // Bundle names carry an underscore where the script's path has a slash: "effect/hit" is served
    // by effect_hit and "prefabs/panel" by prefabs_panel.
    Write("effect_hit", {{"effect/hit.json", AssetKind::Text, Bytes("{\"v\":1}")}});
    Write("prefabs_panel", {{"panel.prefab", AssetKind::Prefab,
                             Bytes(R"({"name":"Panel","children":[{"name":"B"}]})")}});
    Write("loose", {{"x.txt", AssetKind::Text, Bytes("hello")}});
    WriteManifest({{"icons_a", {}}, {"effect_hit", {}}, {"prefabs_panel", {}}, {"loose", {}}});
    LoadManifestNow();
    // The path is pasted into a single-quoted Lua literal, so it must hold no quote or backslash.
    state->DoString("bundlePath = '" + (os / "loose").string() + "'");
    int collections = 0;
    Wiring::Get().luaFullGc = [&] { ++collections; };
    state->DoString(R"lua(
        local res = ResManager.Ins
        assert(res == ResManager.Ins)
        local t = res:GetTexture("icons/a.png")
        assert(t.width == 3 and t.height == 2, "texture size")
        assert(res:LoadEffectJsonTxt("effect/hit") == '{"v":1}')
        assert(res.dictJsonMap["effect/hit"] == '{"v":1}', "cache readable")
        res.dictJsonMap = {a = "b"}
        assert(res:LoadEffectJsonTxt("a") == "b", "cache replaceable")
        assert(res.dictJsonMap["effect/hit"] == nil)
        local p = res:LoadPrefab("prefabs/panel")
        local go = GameObject.Instantiate(p)
        assert(go.name == "Panel(Clone)", go.name)
        assert(go.transform:Find("B") ~= nil)
        local ab = AssetBundle.LoadFromFile(bundlePath)
        local names = ab:GetAllAssetNames()
        assert(#names == 1 and names[1] == "x.txt")
        local ta = ab:LoadAsset("X.TXT")
        assert(ta.text == "hello")
        ab:Unload(true)
        assert(tostring(ta) == "null", tostring(ta))
        local tex = Texture2D.New(4, 4, TextureFormat.RGB565, false)
        assert(tex.format == TextureFormat.RGB565 and tex.width == 4)
        res:LuaGC()
    )lua");
    // The hook has run by the time DoString returns, so the count can be read at once.
    EXPECT_EQ(collections, 1) << "LuaGC collects the scripts' state";
    EXPECT_THROW(state->DoString("ResManager.Ins:LoadPrefab()"), lua::Error);
}

}  // namespace
