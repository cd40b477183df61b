/*
 * Checks that answers from the native SDK reach the Lua scripts, and that quitting releases the
 * SDK. The fixture writes a StartUp.lua whose functions report back through TrackEvent, and a
 * recording activity collects those calls together with the native ones. Tests send messages to
 * the "GameManager" object by name, then compare the recorded list. LuaManager is added only by
 * StartScripts, so a test can also act before any script runs.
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
#include "engine/core/Scene.h"
#include "engine/native/Activity.h"
#include "engine/native/RecordingActivity.h"
#include "shell/bind/Bind.h"
#include "shell/boot/GameStart.h"
#include "shell/env/AppConst.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Wiring.h"
#include "shell/platform/SDKCallback.h"
#include "shell/script/LuaManager.h"
#include "tests/support/ShellState.h"

using namespace engine;
using engine::native::RecordingActivity;
namespace fs = std::filesystem;

namespace {

// The scripts report what reached them through a native call, so the order of script
// callbacks and native calls shows in one list.
const char* kStartUp = R"(
function main() SDKCommon.TrackEvent("main", "", "", "", "") end
function loginCallBack(text) SDKCommon.TrackEvent("login", text, "", "", "") end
function logoutCallBack(...) SDKCommon.TrackEvent("logout", tostring(select('#', ...)), "", "", "") end
function payCallBack(text) SDKCommon.TrackEvent("pay", text, "", "", "") end
function appQuitCallBack() SDKCommon.TrackEvent("quit", "", "", "", "") end
)";

class SdkCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(LuaConst::luaResDir);
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it is loaded.
        std::ofstream(fs::path(LuaConst::luaResDir) / "StartUp.lua") << kStartUp;
        AppConst::LuaBundleMode = false;
        native::Activity::SetBackend(rec);
        Wiring::Get().bindShell = bind::BindAll;
        Wiring::Get().nativeAnswers = GameStart::ScriptReceiver();
        scene.MakeCurrent();
        // The name has to match the one the tests pass to SendMessage.
        boot = GameObject::Create("GameManager");
        boot->AddComponent<SDKCallback>();
    }
    void TearDown() override {
        // Cleared while the recorder is still the backend, so a native call made during clearing
        // goes to it.
        scene.Clear();
        native::Activity::SetBackend(nullptr);
    }
    // Turns a TrackEvent call into "name" or "name:text", so ("logout", "0") becomes "logout:0".
    // Any other native call appears as its method name.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (auto& c : rec->calls())
            out.push_back(c.method == "TrackEvent"
                              ? c.args[0] + (c.args[1].empty() ? "" : ":" + c.args[1])
                              : c.method);
        return out;
    }
    void StartScripts() {
        boot->AddComponent<LuaManager>();
        player.RunFrames(2);
        // A failed assertion here returns from this helper only; the calling test carries on with
        // "main" still in the list.
        ASSERT_EQ(Events(), std::vector<std::string>{"main"});
        rec->Clear();
    }

    testsupport::ShellState state;
    std::shared_ptr<RecordingActivity> rec = std::make_shared<RecordingActivity>();
    Scene scene;
    FixedClock clock;
    // Uses the scene and the clock, so it must be declared after both.
    Player player{scene, &clock};
    Ref<GameObject> boot;
};

// SendMessage still returns true, because the component receives the message even with no script
// to pass it to.
TEST_F(SdkCallbackTest, AnswersBeforeTheScriptsStartAreDropped) {
    for (const char* m : {"LoginCallback", "LogoutCallback", "PayResultCallback"})
        EXPECT_TRUE(scene.SendMessage("GameManager", m, "early"));
    boot->GetComponent<SDKCallback>()->OnApplicationQuit();  // only the release reaches the SDK
    EXPECT_EQ(Events(), std::vector<std::string>{"Release"});
}

// Login and pay text arrives exactly as sent, spaces and quotes included. The logout text is
// dropped: the script counts its arguments and reports 0.
TEST_F(SdkCallbackTest, AnswersReachTheScriptsUnchanged) {
    StartScripts();
    scene.SendMessage("GameManager", "LoginCallback", "uid=7 token=a b");
    scene.SendMessage("GameManager", "LogoutCallback", "ignored");
    scene.SendMessage("GameManager", "PayResultCallback", "{\"code\":0}");
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"login:uid=7 token=a b", "logout:0", "pay:{\"code\":0}"}));
}

TEST_F(SdkCallbackTest, QuitTellsTheScriptsBeforeReleasingTheSdk) {
    StartScripts();
    player.Shutdown();
    EXPECT_EQ(Events(), (std::vector<std::string>{"quit", "Release"}));
}

TEST_F(SdkCallbackTest, AFailingQuitScriptStillReleasesTheSdk) {
    // Rewrites the file before the scripts start. In Lua a later definition of a global function
    // replaces the earlier one, so the failing version is the one called.
    std::ofstream(fs::path(LuaConst::luaResDir) / "StartUp.lua")
        << kStartUp << "function appQuitCallBack() error('quit failed') end\n";
    StartScripts();
    // Called directly so the test can observe the script's error leaving the method; the release
    // has been recorded all the same.
    EXPECT_ANY_THROW(boot->GetComponent<SDKCallback>()->OnApplicationQuit());
    EXPECT_EQ(Events(), std::vector<std::string>{"Release"});
}

}  // namespace
