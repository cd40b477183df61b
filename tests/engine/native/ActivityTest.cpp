/*
 * Exercises the calls a program makes to its host platform and the messages that come back.
 * Activity::call passes a method name and string arguments to the installed backend, which returns
 * a text, returns nothing or throws NativeError. RecordingActivity keeps the calls for comparison,
 * while DesktopActivity logs them and answers from rules parsed from JSON. A rule may also send a
 * message to a scene object some frames later, so those tests run a Player and read the Inbox. The
 * backend is shared static state, which the fixture clears after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/native/Activity.h"
#include "engine/native/DesktopActivity.h"
#include "engine/native/RecordingActivity.h"
#include "tests/engine/native/MessageInbox.h"

using namespace engine;
using namespace engine::native;

namespace {

// Receives the messages the native side sends to the boot object.
using Inbox = native_test::MessageInbox<"LoginCallback", "LogoutCallback">;

// Collects log lines as level letter, space, text for as long as it lives. The callback holds
// `this`, so the destructor must remove it before `lines` goes away.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Log::SetQuiet(true);
        Log::SetCapture([this](LogLevel l, std::string_view t) {
            lines.push_back(std::string(1, LevelLetter(l)) + " " + std::string(t));
        });
    }
    ~LogCapture() {
        Log::SetCapture(nullptr);
        Log::SetQuiet(false);
    }
    bool Contains(const std::string& s) const {
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
};

class ActivityTest : public ::testing::Test {
protected:
    // Without this a backend would outlive its test, and the check that a call fails with none
    // installed would depend on test order.
    void TearDown() override { Activity::SetBackend(nullptr); }
};

TEST_F(ActivityTest, CallsGoToTheInstalledBackendAndFailWithoutOne) {
    // A missing backend is an error, unlike a method that has no answer, which gives nullopt
    // below.
    EXPECT_THROW(Activity::call("Login"), NativeError);
    auto rec = std::make_shared<RecordingActivity>();
    Activity::SetBackend(rec);
    rec->Answer("getDeviceID", "abc");
    rec->Fail("StartPay", "no pay service");
    EXPECT_EQ(Activity::call("Login"), std::nullopt);
    EXPECT_EQ(Activity::call("getDeviceID"), "abc");
    try {
        Activity::call("StartPay", {"1", "info"});
        FAIL() << "StartPay should fail";
    } catch (const NativeError& e) {
        EXPECT_STREQ(e.what(), "no pay service");
    }
    // A later Answer for the same method replaces the earlier one, and nullopt takes the text away
    // again.
    rec->Answer("getDeviceID", std::nullopt);
    EXPECT_EQ(Activity::call("getDeviceID"), std::nullopt);
    // The failed StartPay is in the list with its arguments, so a call is recorded even when it
    // throws. The very first Login is not, as no backend was there to see it.
    std::vector<RecordingActivity::Call> want = {
        {"Login", {}}, {"getDeviceID", {}}, {"StartPay", {"1", "info"}}, {"getDeviceID", {}}};
    EXPECT_EQ(rec->calls(), want);
}

TEST_F(ActivityTest, DesktopLogsEveryCallWithArgumentsButNeverSecrets) {
    LogCapture log;
    DesktopActivity desk({"dev-1", {"K3Y"}, {}});
    EXPECT_EQ(desk.call("getDeviceID", {}), "dev-1");
    EXPECT_EQ(desk.call("SetRoleData", {"1", "2", "name"}), std::nullopt);
    // The first argument is the secret itself, the second only contains it. In both cases the
    // whole argument is masked, not just the matching part.
    desk.call("joinQQGroup", {"K3Y"});
    desk.call("openUrl", {"http://x/?k=K3Y"});
    EXPECT_TRUE(log.Contains("native call getDeviceID()"));
    EXPECT_TRUE(log.Contains("native call SetRoleData(\"1\", \"2\", \"name\")"));
    EXPECT_TRUE(log.Contains("native call joinQQGroup((secret))"));
    EXPECT_TRUE(log.Contains("native call openUrl((secret))"));
    // Looks through every captured line, so the secret may not appear in some other message
    // either.
    for (auto& l : log.lines) EXPECT_EQ(l.find("K3Y"), std::string::npos) << l;
}

TEST_F(ActivityTest, ScriptedRulesAnswerAfterTheirFrames) {
    LogCapture log;
    Scene scene;
    scene.MakeCurrent();
    FixedClock clock;
    Player player(scene, &clock);
    auto boot = GameObject::Create("GameManager");
    Inbox* inbox = boot->AddComponent<Inbox>();

    std::vector<DesktopActivity::Rule> rules;
    std::string error;
    // Logout leaves out "frames" and "text", which default to 1 and to an empty text. No rule
    // names an "object", so the messages go to "GameManager".
    ASSERT_TRUE(DesktopActivity::ParseScript(R"([
        {"on": "Login", "frames": 3, "send": "LoginCallback", "text": "uid=7 ok"},
        {"on": "Logout", "send": "LogoutCallback"},
        {"on": "getDeviceID", "result": "abc"},
        {"on": "StartPay", "error": "declined"}
    ])",
                                             "t.json", rules, error))
        << error;
    DesktopActivity desk({"dev", {}, rules});

    // Both calls are made before any frame runs. Logout's message arrives in frame 1, nothing in
    // frame 2 and Login's in frame 3: the order follows the delays, not the calls.
    desk.call("Login", {});
    desk.call("Logout", {});
    player.RunFrames(1);
    EXPECT_EQ(inbox->got,
              (std::vector<std::pair<std::string, std::string>>{{"LogoutCallback", ""}}));
    player.RunFrames(1);
    EXPECT_EQ(inbox->got.size(), 1u);
    player.RunFrames(1);
    ASSERT_EQ(inbox->got.size(), 2u);
    EXPECT_EQ(inbox->got[1], (std::pair<std::string, std::string>{"LoginCallback", "uid=7 ok"}));

    // A "result" or an "error" answers within the call itself, with no frame in between.
    EXPECT_EQ(desk.call("getDeviceID", {}), "abc");
    EXPECT_THROW(desk.call("StartPay", {"1", "x"}), NativeError);
}

TEST_F(ActivityTest, BadScriptsNameFileAndLine) {
    struct Row {
        const char* text;
        const char* expect;  // start of the error
    };
    const Row rows[] = {
        {"[\n {\"on\": \"Login\",\n  \"frames\": 2,,\n}]", "s.json:3: column 15"},
        {"[\n {\"on\": \"Login\", \"sned\": \"X\"}\n]", "s.json:2: unknown field \"sned\""},
        {"[\n\n {\"on\": \"Login\", \"frames\": 0}]", "s.json:3: \"frames\" must be at least 1"},
        {"[\n {\"on\": \"Login\", \"frames\": \"2\"}]", "s.json:2: \"frames\" must be a number"},
        {"{\"on\": \"Login\"}", "s.json:1: the file must hold an array of rules"},
        {"[\n {\"send\": \"LoginCallback\"}\n]", "s.json:2: a rule needs a non-empty \"on\""},
        {"[\n {\"on\": \"Login\", \"text\": {\"a\": 1}}]",
         "s.json:2: nested objects are not allowed"},
        {"", "s.json:1: column 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<DesktopActivity::Rule> rules;
        std::string error;
        EXPECT_FALSE(DesktopActivity::ParseScript(row.text, "s.json", rules, error));
        // rfind with position 0 can only match at the start, so this is a prefix test and the rest
        // of the message is left open.
        EXPECT_EQ(error.rfind(row.expect, 0), 0u) << error;
        EXPECT_TRUE(rules.empty());
    }
    std::vector<DesktopActivity::Rule> rules;
    std::string error;
    EXPECT_FALSE(DesktopActivity::LoadScript("/nonexistent/native.json", rules, error));
    EXPECT_NE(error.find("/nonexistent/native.json"), std::string::npos);
}

TEST_F(ActivityTest, ScriptFileLoadsFromDisk) {
    auto path = std::filesystem::temp_directory_path() / "native_script_test.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadScript reads it.
    std::ofstream(path) << R"([{"on": "Login", "object": "Other", "send": "LoginCallback"}])";
    std::vector<DesktopActivity::Rule> rules;
    std::string error;
    ASSERT_TRUE(DesktopActivity::LoadScript(path.string(), rules, error)) << error;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].object, "Other");
    EXPECT_EQ(rules[0].frames, 1);
    std::filesystem::remove(path);
}

}  // namespace
