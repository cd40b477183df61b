/*
 * Evaluates Lua snippets against the platform bindings and compares the string each one returns
 * with the expected text. Script errors come back as strings too, so one comparison serves both
 * success and failure. GameConfig and Settings are static state shared with C++, which lets a test
 * write from a script and read the result natively. SDK calls end in a RecordingActivity installed
 * as the Activity backend, whose call list is checked afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/lua/State.h"
#include "engine/native/Activity.h"
#include "engine/native/RecordingActivity.h"
#include "shell/bind/Bind.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Settings.h"
#include "tests/support/LuaEval.h"

using engine::native::RecordingActivity;

namespace {

class PlatformBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Reset();
        GameConfig::Reset();
        engine::native::Activity::SetBackend(rec);
        state = lua::State::Create();
        bind::BindPlatform(state->L());
    }
    void TearDown() override {
        // The state goes first, while the backend and the configuration its scripts used are still
        // in place. The backend is global, so it is then set to null to keep this fixture's
        // recorder out of later tests.
        state->Dispose();
        engine::native::Activity::SetBackend(nullptr);
        GameConfig::Reset();
    }
    // Runs `code`, which returns one string; errors come back as "error: <message>".
    std::string Eval(const std::string& code) { return testsupport::EvalLua(state->L(), code); }
    bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    std::shared_ptr<RecordingActivity> rec = std::make_shared<RecordingActivity>();
    std::unique_ptr<lua::State> state;
};

TEST_F(PlatformBindTest, GameConfigLookupsAndVariables) {
    struct Row {
        const char* code;
        const char* want;
    };
    // The rows share one Lua state and run in order, so they can't be shuffled. Key 20001 is added
    // as false, then set_Item turns it to true, which also opens FunctionTag.arena; the count
    // stays 1 and a second Add of the key is an error. Colour channels are floats from 0 to 1, so
    // rows scale them by 255 and round to the nearest integer.
    const Row rows[] = {
        {"return GameConfig.GetQualityColorUint(8)", "FFFE00"},
        {"return GameConfig.GetQualityColorName(-1)", "金色"},
        {"return math.floor(GameConfig.getStarLvColor(8).g * 255 + 0.5)", "246"},
        {"return math.floor(GameConfig.defaultBrown().r * 255 + 0.5)", "120"},
        {"return GameConfig.isFunOpen(GameConfig.FunctionTag.arena)", "false"},
        {"GameConfig.FunStateDict:Add(20001, false) return GameConfig.isFunOpen(20001)", "false"},
        {"GameConfig.FunStateDict:set_Item(20001, true) return "
         "GameConfig.isFunOpen(GameConfig.FunctionTag.arena)",
         "true"},
        {"return GameConfig.FunStateDict.Count", "1"},
        {"GameConfig.FunStateDict:Add(20001, true)", "error: "},
        {"return GameConfig.version .. '/' .. GameConfig.port .. '/' .. GameConfig.curServerId",
         "1.3.2/8888/8"},
        {"GameConfig.port = 7001 return GameConfig._port", "7001"},
        {"GameConfig.ip = '10.1.1.1' return GameConfig.ip", "10.1.1.1"},
        {"return GameConfig.standSize.x .. 'x' .. GameConfig.standSize.y", "640x960"},
        {"return GameConfig.GREEN2", "[00ff00]"},
        {"GameConfig.GREEN = 'x'", "error: "},
        {"return GameConfig.New() ~= nil", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        std::string got = Eval(row.code);
        // For a row that must fail, just the prefix is checked and the message is left open.
        if (std::string(row.want) == "error: ") EXPECT_TRUE(Has(got, "error: ")) << got;
        else EXPECT_EQ(got, row.want);
    }
    // The port and ip rows assigned these from Lua, so the writes must show in the C++ statics as
    // well.
    EXPECT_EQ(GameConfig::_port, 7001);
    EXPECT_EQ(GameConfig::_ip, "10.1.1.1");
    EXPECT_TRUE(GameConfig::isFunOpen(GameConfig::FunctionTag::arena));
    // The key was open a moment ago; with the dictionary set to nil the lookup answers false
    // instead of raising an error.
    EXPECT_EQ(Eval("GameConfig.FunStateDict = nil return GameConfig.isFunOpen(20001)"), "false");
}

TEST_F(PlatformBindTest, MyColorFromScripts) {
    EXPECT_EQ(Eval("local c = MyColor.New(10, 20, 30, 255) c.R = 11 return c.R .. ',' .. c.G .. "
                   "',' .. c.A"),
              "11,20,255");
    // 51 / 255 is 0.2, which times 1000 gives 200.
    EXPECT_EQ(Eval("return math.floor(MyColor.New(51, 0, 0, 255).Value.r * 1000 + 0.5)"), "200");
    // Make2 takes alpha as a fraction and cuts it to a whole byte: 0.5 * 255 = 127.5 becomes 127.
    // Had alpha stayed at 0.5, the rounding here would give 128.
    EXPECT_EQ(Eval("return math.floor(MyColor.Make2(120, 37, 0, 0.5).a * 255 + 0.5)"), "127");
    EXPECT_EQ(Eval("return MyColor.Make(255, 0, 0, 255).r"), "1");
    // 2147483648 is one above the largest signed 32-bit integer, so the argument is refused and
    // not wrapped.
    std::string overflow = Eval("return MyColor.Make2(2147483648, 0, 0, 1)");
    EXPECT_TRUE(Has(overflow, "error: ") && Has(overflow, "overflow")) << overflow;
    EXPECT_TRUE(
        Has(Eval("return MyColor.New(1, 2)"), "invalid arguments to ctor method: MyColor.New"));
}

TEST_F(PlatformBindTest, SdkCallsAndTheirFailures) {
    EXPECT_EQ(Eval("SDKCommon.TrackEvent('LOAD', '', '', '', '') return 'ok'"), "ok");
    EXPECT_EQ(Eval("SDKCommon.SetRoleData('1','2','3','4','5','6','7','8') return 'ok'"), "ok");
    EXPECT_EQ(Eval("PayUtil.Init('app') PayUtil.Pay('app', 'info') return 'ok'"), "ok");
    // Pay and ZJPay succeed from the script's side but reach no backend call, so neither appears
    // in the list below.
    EXPECT_EQ(Eval("SDKCommon.Pay('1','2','3','4','5','6','7','8','9','10','11','12') "
                   "SDKCommon.ZJPay('1', 'gem', 6.0, 'ext', 'http://cb/') return 'ok'"),
              "ok");
    std::vector<RecordingActivity::Call> want = {
        {"TrackEvent", {"LOAD", "", "", "", ""}},
        {"SetRoleData", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"InitPay", {"app"}},
        {"StartPay", {"app", "info"}},
    };
    // The whole list is compared, so an extra call, a changed order or a different argument fails
    // the test.
    EXPECT_EQ(rec->calls(), want);

    // Makes the backend's Login fail with this text, which must survive the trip through the
    // binding into the script's error.
    rec->Fail("Login", "no login service");
    std::string err = Eval("SDKCommon.Login() return 'ok'");
    EXPECT_TRUE(Has(err, "error: ") && Has(err, "no login service")) << err;
    EXPECT_TRUE(Has(Eval("SDKCommon.TrackEvent('LOAD')"),
                    "invalid arguments to method: SDKCommon.TrackEvent"));
    EXPECT_EQ(Eval("return SDKCommon.New() ~= nil and PayUtil.New() ~= nil"), "true");
}

}  // namespace
