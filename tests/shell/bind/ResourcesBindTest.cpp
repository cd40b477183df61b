/*
 * Evaluates Lua snippets against the ResourceManager bindings while a real component sits on a
 * GameManager object in the current scene. The fixture applies the data URL setting, builds the
 * scene and the component, and then binds a fresh Lua state. Most checks are rows of code and
 * expected text, and a few then read or change the C++ statics directly to show that both sides
 * see the same values.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/lua/State.h"
#include "shell/bind/Bind.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Settings.h"
#include "shell/resources/ResourceManager.h"
#include "tests/support/LuaEval.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;

namespace {

class ResourceBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Set("data.url", "http://127.0.0.1:9/data/");
        // The setting has to be stored before it is applied; the rows then expect the URL from
        // both ASSET_URL_ROOT and assetUrl.
        ResourceManager::ApplySettings();
        // Create takes no scene argument, so the scene is made current before the object is made.
        scene.MakeCurrent();
        boot = engine::GameObject::Create("GameManager");
        // Scripts reach the component through this static, so it is set before any row runs.
        ResourceManager::Instance = boot->AddComponent<ResourceManager>();
        state = lua::State::Create();
        bind::BindResources(state->L());
        // Several rows ask for assets that do not exist. The switch is global, so TearDown turns
        // it back.
        engine::Log::SetQuiet(true);
    }
    void TearDown() override {
        engine::Log::SetQuiet(false);
        // Disposing the state first lets go of the scripts' handles while the scene's objects
        // still exist.
        state->Dispose();
        scene.Clear();
    }
    std::string Eval(const std::string& code) { return testsupport::EvalLua(state->L(), code); }

    // Members are built in the order declared: shell must come before dir, which copies a path
    // from it, and it is also destroyed after everything below.
    testsupport::ShellState shell;
    fs::path dir = shell.persistent;
    engine::Scene scene;
    engine::Ref<engine::GameObject> boot;
    std::unique_ptr<lua::State> state;
};

TEST_F(ResourceBindTest, ScriptsSeeTheComponentAndItsSettings) {
    std::string p = dir.string();
    struct Row {
        std::string code, want;
    };
    // Rows run in order on one state. A load that finds nothing gives nil, except LoadTxt, which
    // gives an empty string. Scripts may write yun_zip_code, but assigning key_local_zip_code or
    // assetUrl raises an error.
    const Row rows[] = {
        {"return ResourceManager.Instance:getTemplateDataFileName()", "csv_Android.pakka3D"},
        {"return ResourceManager.Instance:GetPathPrefix()", p + "/Android/"},
        {"return ResourceManager.Instance.LocalCachePath", p + "/data/"},
        {"return ResourceManager.Instance:convertImageAssetName('hero_01')", "hero_01.jpg"},
        {"return ResourceManager.Instance:GetOSName()", "Android"},
        {"local r = ResourceManager.Instance return tostring(r:isIOS()) .. tostring(r:isAndroid()) "
         ".. tostring(r:isAndroidPhone())",
         "falsetruetrue"},
        {"return ResourceManager.ASSET_URL_ROOT", "http://127.0.0.1:9/data/"},
        {"return ResourceManager.assetUrl", "http://127.0.0.1:9/data/"},
        {"return ResourceManager.KeyTemplateData .. ResourceManager.file_asset_config .. "
         "ResourceManager.notice_txt",
         "csvdata.pakka3Dclient_config.csvnotice.txt"},
        {"return ResourceManager.key_local_zip_code", "local_zip_code"},
        {"ResourceManager.yun_zip_code = 21 return ResourceManager.yun_zip_code", "21"},
        {"ResourceManager.key_local_zip_code = 'x'", "error"},
        {"ResourceManager.assetUrl = 'x'", "error"},
        {"return ResourceManager.file_server_list", "server_list.csv"},
        {"local r = ResourceManager.Instance r.isReady = true return r.isReady", "true"},
        {"return ResourceManager.Instance:LoadDbCsvFromAssetBundle('client_config')", "nil"},
        {"return ResourceManager.Instance:LoadTextureByAssetBundle('icons/a.png')", "nil"},
        {"return ResourceManager.Instance:LoadAssetBundle('http://x/')", "nil"},
        {"return ResourceManager.Instance:LoadEffectAsset('fx')", "nil"},
        {"return ResourceManager.Instance:LoadTxt('nothing/here')", ""},
        {"local r = ResourceManager.Instance r:updateInitAsset() r:initDB() "
         "r:handleAssetBasicZip() "
         "r:ClearAllTextureCache(true) r:UnLoadAllEffectAsset(false, true) r:ClearAllImageAsset() "
         "return 'ok'",
         "ok"},
        {"return ResourceManager.New", "nil"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        std::string got = Eval(row.code);
        // rfind with position 0 can match just at the start, so this is a prefix test.
        if (row.want == "error") EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
        else EXPECT_EQ(got, row.want);
    }
    EXPECT_EQ(ResourceManager::yun_zip_code, 21);
    // Statics outlive the test, so the value the script wrote is replaced by 20.
    ResourceManager::yun_zip_code = 20;
    EXPECT_TRUE(ResourceManager::Instance->isReady);
    GameConfig::isLocalTest = true;
    // The name is worked out on each read: the same property gave server_list.csv in the rows,
    // before isLocalTest was set.
    EXPECT_EQ(Eval("return ResourceManager.file_server_list"), "server_list_test.csv");
}

}  // namespace
