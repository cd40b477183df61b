/*
 * Runs the startup of the script manager in bundle mode, from the manifest to the Lua main
 * function. The fixture writes real bundle files below the persistent folder, a test puts a
 * manifest on the bundle manager and adds LuaManager beside it, and the player's frames carry the
 * loading forward. Results are read from a Lua global that main sets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/BundleWriter.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/LuaValue.h"
#include "engine/ui/UILabel.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/LuaConst.h"
#include "shell/script/LuaManager.h"
#include "shell/update/UIProgressPanel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives an empty string when the global is missing or is neither text nor a number, and pops the
// value so the Lua stack keeps its height.
std::string Global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return v;
}

class LuaManagerBundleTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "Android"); }
    void TearDown() override { scene.Clear(); }
    void WriteBundle(const std::string& file, std::vector<BundleAsset> assets) {
        std::string err;
        ASSERT_TRUE(engine::WriteBundle((root / "Android" / file).string(), assets, &err)) << err;
    }
    testsupport::ShellState state;
    // Taken from `state`, which therefore has to be declared above it.
    fs::path root = state.persistent;
    Scene scene;
    FixedClock clock;
    Player player{scene, &clock};
};

TEST_F(LuaManagerBundleTest, LoadsLuaBundlesOfTheManifestInOrderAndStartsMain) {
    // The startup script requires 'ui/panels/Main' while the other bundle stores the path in lower
    // case, so the start succeeds just when module names are matched to bundle assets regardless
    // of case.
    WriteBundle("lua.pakka3d", {{"assets/lua/startup.lua.bytes", AssetKind::Text,
                                 Bytes("local m = require 'ui/panels/Main'\n"
                                       "function main() started = 'yes:' .. m.name end\n")}});
    WriteBundle("lua_ui_panels.pakka3d", {{"assets/lua/ui/panels/main.lua.bytes", AssetKind::Text,
                                           Bytes("return {name = 'main panel'}")}});
    WriteBundle("ui_main.pakka3d", {{"assets/x.txt", AssetKind::Text, Bytes("not code")}});
    // Held by pointer so that capturing can end before the assertions.
    auto log = std::make_unique<testsupport::LogCapture>();

    auto boot = GameObject::Create("GameManager");
    auto* abm = boot->AddComponent<AssetbundleManager>();
    // The names test the selection: "ui_main" does not begin with "lua", and "lu" is shorter than
    // that prefix. Neither may be read, and the missing file behind "lu" would otherwise add a
    // second error. "lua_missing" is selected, fails with one logged error and does not stop the
    // start.
    abm->manifest = MakeRef<AssetBundleManifest>(
        std::vector<AssetBundleManifest::Entry>{{"lua.pakka3d", {}},
                                                {"ui_main.pakka3d", {}},
                                                {"lu", {}},
                                                {"lua_ui_panels.pakka3d", {}},
                                                {"lua_missing.pakka3d", {}}});
    UIProgressPanel::Show();
    auto* lm = boot->AddComponent<LuaManager>();
    player.RunFrame();  // bundles read; the state waits one frame
    ASSERT_NE(UIProgressPanel::Ins(), nullptr);
    ASSERT_NE(UIProgressPanel::Ins()->lblInfo, nullptr);
    EXPECT_EQ(UIProgressPanel::Ins()->lblInfo->text(), "Entering the game");
    EXPECT_EQ(lm->Lua(), nullptr);
    player.RunFrames(2);
    std::vector<std::string> errors = log->Texts(LogLevel::Error);
    log.reset();
    ASSERT_NE(lm->Lua(), nullptr);
    EXPECT_EQ(Global(lm->Lua(), "started"), "yes:main panel");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(
                  "Read file:///" + root.string() + "/Android/lua_missing.pakka3d failed: ", 0),
              0u)
        << errors[0];
}

TEST_F(LuaManagerBundleTest, BundleModeNeverSearchesLooseFiles) {
    fs::create_directories(root / "Android" / "Lua");
    // This file would set `started` to "loose" if it were run, so the empty global below shows
    // that it was passed over.
    std::ofstream(root / "Android" / "Lua" / "StartUp.lua")
        << "function main() started = 'loose' end";
    auto boot = GameObject::Create("GameManager");
    auto* abm = boot->AddComponent<AssetbundleManager>();
    // With an empty manifest there is no bundle to supply StartUp, yet the Lua state is still
    // created.
    abm->manifest = MakeRef<AssetBundleManifest>(std::vector<AssetBundleManifest::Entry>{});
    auto* lm = boot->AddComponent<LuaManager>();
    player.RunFrames(3);
    ASSERT_NE(lm->Lua(), nullptr);
    EXPECT_EQ(Global(lm->Lua(), "started"), "");
    EXPECT_EQ(lm->loop(), nullptr);  // StartUp could not be found: no looper
}

}  // namespace
