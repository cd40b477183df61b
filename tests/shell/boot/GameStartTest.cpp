/*
 * Boots the game through a GameStart component under a Player driven by a fixed clock, and checks
 * what comes up and in which frame. Each test first writes a loose StartUp.lua and sets the launch
 * mode, then adds the component and runs frames, since the scripts start during a frame and not
 * when the component is added. The scripts note each callback in a global events table, which
 * Events() joins into one string so that content and order are compared together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/LuaValue.h"
#include "engine/ui/UILabel.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/boot/GameStart.h"
#include "shell/env/AppConst.h"
#include "shell/env/LuaConst.h"
#include "shell/net/NetManager.h"
#include "shell/platform/SDKCallback.h"
#include "shell/script/LuaManager.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The loose StartUp module of the launch, in the persistent folder's script folder.
struct ScriptDir {
    // The folder comes from Application::persistentDataPath, which must be set before this is
    // constructed. The temporary stream closes at the end of its statement, so the script is
    // complete on disk when the constructor returns.
    explicit ScriptDir(const std::string& startUp) {
        fs::path dir = fs::path(Application::persistentDataPath) / "Android" / "Lua";
        fs::create_directories(dir);
        std::ofstream(dir / "StartUp.lua") << startUp;
    }
};

const char* kRecorder = R"(
events = {}
function main() events[#events + 1] = "main" end
function payCallBack(msg) events[#events + 1] = "pay:" .. msg end
function appFocusCallBack(f) events[#events + 1] = "focus:" .. tostring(f) end
)";

// Calls table.concat(events, ",") by hand. The call takes the function and its two arguments and
// leaves one result above the table library, hence the final pop of 2. The text is copied before
// that pop, because Lua may free the string once it is off the stack.
std::string Events(lua_State* L) {
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "concat");
    lua_getglobal(L, "events");
    lua_pushstring(L, ",");
    lua_call(L, 2, 1);
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 2);
    return s;
}

// The member order matters: player holds a reference to scene and a pointer to clock, so both are
// declared before it and outlive it. TearDown empties the scene while all of them still exist.
class GameStartTest : public ::testing::Test {
protected:
    void TearDown() override { scene.Clear(); }
    testsupport::ShellState state;
    Scene scene;
    FixedClock clock;
    Player player{scene, &clock};
};

TEST_F(GameStartTest, DebugLaunchRunsLooseScriptsAndForwardsEvents) {
    ScriptDir dir(kRecorder);
    AppConst::DebugMode = true;
    auto boot = GameObject::Create("GameManager");
    auto* gs = boot->AddComponent<GameStart>();
    // Debug mode runs loose scripts, so neither the updater nor the bundle manager is added. These
    // checks come before any frame, so AddComponent alone must have made the components and the
    // panel.
    EXPECT_EQ(boot->GetComponent<HotUpdate>(), nullptr);
    EXPECT_EQ(boot->GetComponent<AssetbundleManager>(), nullptr);
    EXPECT_NE(boot->GetComponent<SDKCallback>(), nullptr);
    ASSERT_NE(UIProgressPanel::Ins(), nullptr);
    ASSERT_NE(UIProgressPanel::Ins()->lblInfo, nullptr);
    EXPECT_EQ(UIProgressPanel::Ins()->lblInfo->text(), "Start checking the version");

    gs->PayCallBack("early");  // no LuaManager yet: dropped
    // Posted before the scripts exist, this focus change is lost: the list at the end starts with
    // main and has no focus:true.
    player.PostFocus(true);
    player.RunFrame();
    EXPECT_FALSE(AppConst::LuaBundleMode);
    ASSERT_TRUE(LuaManager::Instance);
    ASSERT_NE(LuaManager::Instance->Lua(), nullptr);
    EXPECT_EQ(UIProgressPanel::Ins(), nullptr);  // closed once main ran (end of frame)

    // The message finds its target by object name, so the boot object must be called GameManager.
    scene.SendMessage("GameManager", "PayCallBack", "x");
    player.PostFocus(false);
    player.RunFrame();
    EXPECT_EQ(Events(LuaManager::Instance->Lua()), "main,pay:x,focus:false");
}

// Debug mode is not switched on here, so GameStart needs a HotUpdate, and it must take the one
// already on the object instead of adding a second.
TEST_F(GameStartTest, ExistingHotUpdateGetsTheCallbackAndNoTwin) {
    ScriptDir dir(kRecorder);
    auto boot = GameObject::Create("GameManager");
    auto* existing = boot->AddComponent<HotUpdate>();
    boot->AddComponent<GameStart>();
    EXPECT_EQ(boot->GetComponents<HotUpdate>().size(), 1u);
    EXPECT_EQ(HotUpdate::Instance.get(), existing);
    EXPECT_NE(boot->GetComponent<AssetbundleManager>(), nullptr);
    player.RunFrame();
    // The callback is looked at after a frame has run, and just for being set; it is not called
    // here.
    EXPECT_TRUE(static_cast<bool>(existing->updateCallback));
}

TEST_F(GameStartTest, ForwardedCallbacksGetTheirArgumentsAndAMissIsLoggedOnce) {
    // note() records the name, the argument count and the type of the first argument. select('#')
    // counts nil arguments too, so "logout:0:-" shows that nothing was passed, not even a nil.
    ScriptDir dir(R"(
events = {}
local function note(name, ...)
    local n = select('#', ...)
    events[#events + 1] = name .. ":" .. n .. ":" .. (n > 0 and type((...)) or "-")
end
function main() end
function appFocusCallBack(...) note("focus", ...) end
function loginCallBack(...) note("login", ...) end
function logoutCallBack(...) note("logout", ...) end
function appQuitCallBack(...) note("quit", ...) end
)");
    AppConst::DebugMode = true;
    auto boot = GameObject::Create("GameManager");
    GameStart::Wire(Wiring::Get());  // the boot's hooks, as the launcher fills them
    boot->AddComponent<GameStart>();
    EXPECT_EQ(AppConst::WebUrl(), HotUpdate::WebUrl());
    player.RunFrame();
    ASSERT_TRUE(LuaManager::Instance && LuaManager::Instance->Lua());
    // Capture starts after the boot, so warnings from the launch are not counted, and it ends
    // before the checks below report anything.
    auto log = std::make_unique<testsupport::LogCapture>();
    LuaManager* lm = LuaManager::Instance.get();
    lm->LuaOnApplicationFocus(true);
    lm->LuaLoginCallBack("uid=1");
    lm->LuaLogoutCallBack();
    lm->LuaOnApplicationQuitCallBack();
    lm->LuaPayCallBack("{}");  // no payCallBack in these scripts
    std::vector<std::string> warnings = log->Texts(LogLevel::Warning);
    log.reset();
    EXPECT_EQ(Events(lm->Lua()), "focus:1:boolean,login:1:string,logout:0:-,quit:0:-");
    // The four callbacks that exist must log no warning, and the absent one exactly one that names
    // it.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("payCallBack"), std::string::npos);
}

TEST_F(GameStartTest, PauseReachesTheScriptsOnlyWhenTheyDefineTheCallback) {
    ScriptDir dir(R"(
events = {}
function main() end
function appFocusCallBack(f) events[#events + 1] = "focus:" .. tostring(f) end
function appPauseCallBack(...) events[#events + 1] = "pause:" .. select('#', ...) .. ":" .. tostring((...)) end
)");
    AppConst::DebugMode = true;
    auto boot = GameObject::Create("GameManager");
    boot->AddComponent<GameStart>();
    player.PostPause(true);  // before the scripts exist: dropped
    player.RunFrame();
    ASSERT_TRUE(LuaManager::Instance && LuaManager::Instance->Lua());
    // Both events are posted before a single frame and must arrive in posting order: focus lost
    // and then paused, and on the way back resumed and then focused.
    player.PostFocus(false);
    player.PostPause(true);
    player.RunFrame();
    EXPECT_TRUE(Application::isPaused);
    player.PostPause(false);
    player.PostFocus(true);
    player.RunFrame();
    EXPECT_FALSE(Application::isPaused);
    EXPECT_EQ(Events(LuaManager::Instance->Lua()),
              "focus:false,pause:1:true,pause:1:false,focus:true");

    // Scripts without the callback: nothing happens and no miss is logged.
    std::vector<std::string> warnings;
    // Info lines are skipped, so the list holds warnings and anything graver. The lambda refers to
    // a local vector, so the previous capture must be restored before the test returns.
    auto prev = Log::SetCapture([&](LogLevel l, std::string_view t) {
        if (l != LogLevel::Info) warnings.emplace_back(t);
    });
    // Removing the global after launch shows that the callback is looked up at each pause and not
    // remembered from the start.
    lua_pushnil(LuaManager::Instance->Lua());
    lua_setglobal(LuaManager::Instance->Lua(), "appPauseCallBack");
    player.PostPause(true);
    player.RunFrame();
    Log::SetCapture(prev);
    // The streamed part is evaluated just when the check fails, and then the list has a front
    // element.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(Events(LuaManager::Instance->Lua()),
              "focus:false,pause:1:true,pause:1:false,focus:true");
    // The last posted pause left this static flag true, and it would carry over into later tests.
    Application::isPaused = false;
}

TEST_F(GameStartTest, NetworkIsPumpedFromTheFirstFrame) {
    AppConst::DebugMode = true;
    ScriptDir dir(kRecorder);
    auto boot = GameObject::Create("GameManager");
    boot->AddComponent<GameStart>();
    // The manager is a singleton and its counter may already have run in other tests, so the test
    // measures a difference. Three frames must add exactly three updates, the first frame
    // included.
    long before = Game::NetManager::Instance()->updates;
    player.RunFrames(3);
    EXPECT_EQ(Game::NetManager::Instance()->updates, before + 3);
}

TEST_F(GameStartTest, ForwardingBeforeTheStateExistsDoesNothing) {
    // Bundle mode with no manifest: the manager exists but its state does not yet.
    auto boot = GameObject::Create("GameManager");
    // Added without GameStart and with no frame run, so each forwarding call below meets a null
    // Lua state and must return without creating one.
    auto* lm = boot->AddComponent<LuaManager>();
    EXPECT_TRUE(LuaManager::Instance);
    EXPECT_EQ(lm->Lua(), nullptr);
    lm->LuaOnApplicationFocus(true);
    lm->LuaPayCallBack("x");
    lm->LuaLoginCallBack("x");
    lm->LuaLogoutCallBack();
    lm->LuaOnApplicationQuitCallBack();
    EXPECT_EQ(lm->Lua(), nullptr);
}

TEST_F(GameStartTest, MissingMainStaysOnTheProgressPanel) {
    // This script loads without error but defines no main, so the launch fails after loading and
    // not during it.
    ScriptDir dir("x = 1\n");
    AppConst::DebugMode = true;
    testsupport::LogCapture log;
    auto boot = GameObject::Create("GameManager");
    boot->AddComponent<GameStart>();
    player.RunFrames(2);
    std::vector<std::string> errors = log.Texts(LogLevel::Error);
    EXPECT_NE(UIProgressPanel::Ins(), nullptr);  // not closed
    // No loop may be started when main is missing.
    EXPECT_EQ(LuaManager::Instance->loop(), nullptr);
    bool named = false;
    // It is enough that one of the logged errors mentions main; others may appear beside it.
    for (auto& e : errors) named = named || e.find("main") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
