/*
 * Runs the shell's SDK, payment and extension calls against a recording backend, and checks which
 * native method each one reaches, with which arguments, and what happens when that method fails.
 * The fixture installs a new recorder as the Activity backend for each test; tests prepare it with
 * Answer and Fail and inspect it with calls. The last test replaces the recorder with the desktop
 * backend, which is built from Settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/native/Activity.h"
#include "engine/native/DeviceIdentity.h"
#include "engine/native/RecordingActivity.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/platform/Extension.h"
#include "shell/platform/NativeSetup.h"
#include "shell/platform/PayUtil.h"
#include "shell/platform/SDKCommon.h"
#include "shell/platform/TrackEvent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

using engine::native::Activity;
using engine::native::NativeError;
using engine::native::RecordingActivity;
using Call = RecordingActivity::Call;
namespace fs = std::filesystem;

namespace {

class SdkBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec = std::make_shared<RecordingActivity>();
        Activity::SetBackend(rec);
    }
    void TearDown() override { Activity::SetBackend(nullptr); }
    bool Logged(const std::string& s) const { return capture.Logged(s); }
    // Must be declared before dir, whose initialiser reads state.persistent; members are
    // initialised in order of declaration.
    testsupport::ShellState state;
    fs::path dir = state.persistent;
    testsupport::LogCapture capture;
    std::shared_ptr<RecordingActivity> rec;
    Extension ext;  // its operations need no scene object
};

TEST_F(SdkBridgeTest, EachOperationCallsItsNativeMethodWithArgumentsInOrder) {
    // gotoRecharge and joinQQGroup take no arguments and pass on these two configured values, so
    // both must be set before the rows run.
    GameConfig::rechargeUrl = "http://127.0.0.1:1/buy/?wid=3";
    Settings::Set("chat.group_key", "0123456789abcdef0123456789abcdef");
    struct Row {
        std::function<void()> op;
        Call want;
    };
    const Row rows[] = {
        {SDKCommon::Init, {"Init", {}}},
        {SDKCommon::Login, {"Login", {}}},
        {SDKCommon::Logout, {"Logout", {}}},
        {SDKCommon::Release, {"Release", {}}},
        {SDKCommon::Exit, {"Exit", {}}},
        {SDKCommon::EnterPlatform, {"EnterPlatform", {}}},
        {[] { SDKCommon::SetRoleData("1", "2", "3", "4", "5", "6", "7", "8"); },
         {"SetRoleData", {"1", "2", "3", "4", "5", "6", "7", "8"}}},
        {[] { SDKCommon::PayCommon("a", "b", "c", "d", "e", "f"); },
         {"PayCommon", {"a", "b", "c", "d", "e", "f"}}},
        {[] { SDKCommon::TrackEvent(TrackEvent::LOAD, "", "", "", ""); },
         {"TrackEvent", {"LOAD", "", "", "", ""}}},
        {[] { PayUtil::Init("app-9"); }, {"InitPay", {"app-9"}}},
        {[] { PayUtil::Pay("app-9", "{\"sku\":1}"); }, {"StartPay", {"app-9", "{\"sku\":1}"}}},
        {[this] { ext.gotoRecharge(); }, {"gotoRecharge", {"http://127.0.0.1:1/buy/?wid=3"}}},
        {[this] { ext.openUrl("http://x/"); }, {"openUrl", {"http://x/"}}},
        {[this] { ext.joinQQGroup(); }, {"joinQQGroup", {"0123456789abcdef0123456789abcdef"}}},
        {[this] { ext.copyTextToClipboard("hi"); }, {"copyTextToClipboard", {"hi"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.want.method);
        // Forgets the previous row's call, so that exactly one is expected after the operation.
        rec->Clear();
        row.op();
        ASSERT_EQ(rec->calls().size(), 1u);
        EXPECT_EQ(rec->calls()[0], row.want);
    }
    EXPECT_EQ(TrackEvent::LOAD_END, "LOAD_END");
}

// These entry points accept their arguments and return without reaching the backend.
TEST_F(SdkBridgeTest, RetiredPaymentEntryPointsCallNothing) {
    SDKCommon::Pay("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12");
    SDKCommon::ZJPay("1", "gem", 6.0f, "ext", "http://cb/");
    ext.pay("info");
    EXPECT_TRUE(rec->calls().empty());
}

// A failure set on the recorder comes out of the shell's call as a NativeError instead of being
// swallowed on the way.
TEST_F(SdkBridgeTest, FailingNativeMethodReachesTheCaller) {
    rec->Fail("Login", "java.lang.NoSuchMethodError: Login");
    rec->Fail("StartPay", "declined");
    EXPECT_THROW(SDKCommon::Login(), NativeError);
    EXPECT_THROW(PayUtil::Pay("1", "x"), NativeError);
    // With no backend installed, a call throws the same type of error.
    Activity::SetBackend(nullptr);
    EXPECT_THROW(SDKCommon::Init(), NativeError);
}

// The prefix tells where the id came from: imei_ goes before the device's own id, u_a1_ before the
// engine's identifier when the answer is empty or absent, and u_a2_ when the native call failed.
// Here the failure is absorbed and the caller still gets an id.
TEST_F(SdkBridgeTest, DeviceIdentityTexts) {
    const std::string uid = engine::native::DeviceIdentity::UniqueIdentifier();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::string want;
        bool errorLine;
    };
    const Row rows[] = {
        {"abc", [this] { rec->Answer("getDeviceID", "abc"); }, "imei_abc", false},
        {"empty", [this] { rec->Answer("getDeviceID", ""); }, "u_a1_" + uid, false},
        {"none", [this] { rec->Answer("getDeviceID", std::nullopt); }, "u_a1_" + uid, false},
        {"error", [this] { rec->Fail("getDeviceID", "no telephony service"); }, "u_a2_" + uid,
         true},
    };
    // The switch affects only whether the failure is logged; the ids must be the same either way.
    for (bool loggerOn : {false, true}) {
        Logger::enable = loggerOn;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (loggerOn ? " logger on" : " logger off"));
            capture.Clear();
            // The recorder is not cleared between rows, so each arrangement has to replace the
            // last one. In the second pass, the answer "abc" follows the failure left by the
            // first.
            row.arrange();
            EXPECT_EQ(ext.getAndroidDeviceId(), row.want);
            EXPECT_EQ(ext.getDeviceId(), row.want);
            size_t want = row.errorLine && loggerOn ? 2u : 0u;  // one line per call above
            EXPECT_EQ(capture.Count(), want);
            if (want) {
                EXPECT_EQ(capture.Texts()[0], "[Error] no telephony service");
            }
        }
    }
    EXPECT_EQ(ext.getIOSDeviceId(), "u_i1_" + uid);
}

// InstallDesktop takes the recorder's place with a backend that answers getDeviceID from the
// device.id setting, hence imei_desk-42.
TEST_F(SdkBridgeTest, DesktopStandInFromSettings) {
    Settings::Set("device.id", "desk-42");
    Settings::Set("chat.group_key", "S3CR3TKEY");
    std::string error;
    ASSERT_TRUE(NativeSetup::InstallDesktop(error)) << error;
    EXPECT_EQ(ext.getAndroidDeviceId(), "imei_desk-42");
    ext.joinQQGroup();
    // The log shows a placeholder where the key was passed.
    EXPECT_TRUE(Logged("native call joinQQGroup((secret))"));
    for (auto& l : capture.Texts()) EXPECT_EQ(l.find("S3CR3TKEY"), std::string::npos) << l;

    fs::path script = dir / "native.json";
    // The negative frame count stands on the third line of the script, and the error must name the
    // file and that line.
    std::ofstream(script) << "[\n  {\"on\": \"Login\",\n   \"frames\": -1}\n]\n";
    Settings::Set("native.script", script.string());
    // A bad script is reported through the return value and the error text, not by an exception.
    EXPECT_FALSE(NativeSetup::InstallDesktop(error));
    EXPECT_NE(error.find(script.string() + ":3:"), std::string::npos) << error;
}

}  // namespace
