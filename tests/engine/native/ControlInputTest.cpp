#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <iterator>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/native/ControlInput.h"
#include "tests/engine/native/MessageInbox.h"

using namespace engine;
using namespace engine::native;

namespace {

// Receives the messages the native side sends to the boot object.
using Inbox = native_test::MessageInbox<"PayResultCallback", "LogoutCallback">;

class ControlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        scene.MakeCurrent();
        boot = GameObject::Create("GameManager");
        inbox = boot->AddComponent<Inbox>();
        Log::SetQuiet(true);
        Log::SetCapture([this](LogLevel l, std::string_view t) {
            // Only warnings are kept, so the counts below are not disturbed by other log output.
            if (l == LogLevel::Warning) warnings.emplace_back(t);
        });
    }
    void TearDown() override {
        Log::SetCapture(nullptr);
        Log::SetQuiet(false);
        // CloseWriter may already have closed this end and set it to -1. Closing the old number
        // again could hit a descriptor opened since.
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
    }
    void Write(const std::string& s) {
        // The texts are far smaller than a pipe's buffer, so the write completes although nobody
        // is reading yet.
        ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size());
    }
    void CloseWriter() {
        close(fds[1]);
        fds[1] = -1;
    }

    int fds[2] = {-1, -1};
    Scene scene;
    Ref<GameObject> boot;
    Inbox* inbox = nullptr;
    std::vector<std::string> warnings;

    // The warnings, in order, of the cases that expect one (nullptr: the line is accepted).
    template <typename Cases>
    void ExpectWarnings(const Cases& cases) {
        size_t w = 0;
        for (const auto& c : cases) {
            if (!c.warning) continue;
            ASSERT_LT(w, warnings.size()) << c.line;
            EXPECT_NE(warnings[w].find(c.warning), std::string::npos)
                << c.line << ": " << warnings[w];
            ++w;
        }
        EXPECT_EQ(warnings.size(), w);
    }
};

using Got = std::vector<std::pair<std::string, std::string>>;

TEST_F(ControlInputTest, DeliversCompleteLinesAndKeepsPartialOnes) {
    ControlInput control(fds[0]);
    EXPECT_EQ(control.Poll(scene), 0);  // nothing written: returns at once
    // The first two words are object and method, and the rest of the line, spaces included, is the
    // argument. The "\r" before the line break is dropped, a line without an argument gives an
    // empty one, and "GameMan" has no line end yet and must wait.
    Write("GameManager PayResultCallback order 42 ok\r\nGameManager LogoutCallback\nGameMan");
    EXPECT_EQ(control.Poll(scene), 2);
    EXPECT_EQ(inbox->got, (Got{{"PayResultCallback", "order 42 ok"}, {"LogoutCallback", ""}}));
    // Completes the kept "GameMan" to "GameManager"; the two writes make one message.
    Write("ager PayResultCallback second\n");
    EXPECT_EQ(control.Poll(scene), 1);
    EXPECT_EQ(inbox->got.back(),
              (std::pair<std::string, std::string>{"PayResultCallback", "second"}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ControlInputTest, MalformedOrUndeliveredLinesWarnAndGoOn) {
    ControlInput control(fds[0]);
    // Five lines: the empty one is skipped without a warning, three fail for a missing method
    // name, an unknown object and an unknown method, and the last must still arrive.
    Write(
        "\nonlyone\nNobody PayResultCallback x\nGameManager NoSuchMethod x\n"
        "GameManager PayResultCallback fine\n");
    EXPECT_EQ(control.Poll(scene), 1);
    EXPECT_EQ(inbox->got, (Got{{"PayResultCallback", "fine"}}));
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("onlyone"), std::string::npos);
    EXPECT_NE(warnings[1].find("Nobody"), std::string::npos);
    EXPECT_NE(warnings[2].find("NoSuchMethod"), std::string::npos);
}

// "@focus" and "@pause" lines report the application's state the way a window would; they
// interleave with messages in input order.
TEST_F(ControlInputTest, FocusAndPauseLinesReachTheirReceivers) {
    ControlInput control(fds[0]);
    std::vector<std::string> got;
    control.onFocus = [&](bool f) { got.push_back(std::string("focus ") + (f ? "1" : "0")); };
    control.onPause = [&](bool p) {
        got.push_back(std::string("pause ") + (p ? "1" : "0"));
        // Holds for both pause lines: the one message stands before them in the input, so it has
        // to be in the inbox by then.
        EXPECT_EQ(inbox->got.size(), 1u) << "the message line before it was delivered first";
    };
    // Both true/false and 1/0 are accepted, and a trailing "\r" or spaces do no harm. The last
    // three have a bad value, no value and an unknown command.
    struct Case {
        const char* line;
        const char* warning;  // "" when delivered
    } cases[] = {
        {"@focus false", ""},
        {"GameManager LogoutCallback", ""},
        {"@pause true\r", ""},
        {"@pause 0  ", ""},
        {"@focus 1", ""},
        {"@focus maybe", "@focus true|false"},
        {"@focus", "@focus true|false"},
        {"@sleep true", "@sleep true"},
    };
    std::string all;
    for (const auto& c : cases) all += std::string(c.line) + "\n";
    Write(all);
    // Four state changes and one message count as delivered; the three refused lines do not.
    EXPECT_EQ(control.Poll(scene), 5);
    EXPECT_EQ(got, (std::vector<std::string>{"focus 0", "pause 1", "pause 0", "focus 1"}));
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (*c.warning) expected.push_back(c.warning);
    ASSERT_EQ(warnings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(warnings[i].find(expected[i]), std::string::npos) << warnings[i];

    // Without a receiver (no application wired) such a line is refused, not lost silently.
    ControlInput bare(fds[0]);
    // `bare` reads the same pipe, which `control` has already emptied, so it sees just the line
    // written next.
    warnings.clear();
    Write("@pause true\n");
    EXPECT_EQ(bare.Poll(scene), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nothing receives"), std::string::npos);
}

// Pointer, key, text and screenshot lines: each applies at the next poll (the next frame); a drag
// spreads its moves over the frames of its duration.
TEST_F(ControlInputTest, InputLinesActAtTheNextFrames) {
    ControlInput control(fds[0]);
    std::vector<std::string> got;
    const char* kinds[] = {"press", "move", "release"};
    // The array is indexed by the value of Pointer, so it must keep the order press, move,
    // release. "%g" prints whole coordinates without decimals, as in "press 10,20".
    control.onPointer = [&](ControlInput::Pointer k, float x, float y) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %g,%g", kinds[static_cast<int>(k)], x, y);
        got.push_back(buf);
    };
    control.onKey = [&](int k) { got.push_back("key " + std::to_string(k)); };
    control.onText = [&](const std::string& t) { got.push_back("text [" + t + "]"); };
    control.onScreenshot = [&](const std::string& f) { got.push_back("shot " + f); };
    // The text line ends in a space on purpose: it is part of the text and must survive, unlike
    // the spaces after "@pause 0".
    Write(
        "@tap 10 20\n@key Return\n@key 276\n@text Alice B \n@screenshot out.png\n@drag 0 0 60 30 "
        "50\n");
    control.Poll(scene);
    // Keys, text and screenshots at once; the pointer steps wait for the next frame.
    EXPECT_EQ(got,
              (std::vector<std::string>{"key 13", "key 276", "text [Alice B ]", "shot out.png"}));
    got.clear();
    // The tap's press and release fall in one frame, and the drag queued behind it begins in that
    // same frame.
    control.Poll(scene);
    EXPECT_EQ(got, (std::vector<std::string>{"press 10,20", "release 10,20", "press 0,0"}));
    got.clear();
    // 50 ms at 60 frames a second: three moves, the last with the release.
    for (int i = 0; i < 4; ++i) control.Poll(scene);
    // Each of the three moves covers a third of the way from 0,0 to 60,30, so 20 across and 10
    // down. The fourth poll finds nothing left and adds nothing.
    EXPECT_EQ(
        got, (std::vector<std::string>{"move 20,10", "move 40,20", "move 60,30", "release 60,30"}));
    EXPECT_EQ(control.pendingSteps(), 0u);

    // Too few or too many values, an unknown key name and a missing file name. Each warning shows
    // the form the command expects.
    struct Case {
        const char* line;
        const char* warning;
    } bad[] = {
        {"@tap 10", "@tap X Y"},
        {"@press 1 2 3", "@press X Y"},
        {"@drag 1 2 3 4", "@drag X1 Y1 X2 Y2 MS"},
        {"@key Hyper", "@key NAME|CODE"},
        {"@screenshot", "@screenshot FILE"},
    };
    warnings.clear();
    for (const auto& c : bad) Write(std::string(c.line) + "\n");
    control.Poll(scene);
    ASSERT_EQ(warnings.size(), std::size(bad));
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_NE(warnings[i].find(bad[i].warning), std::string::npos) << warnings[i];
}

// "@overlay on|off" reaches its receiver; a bad word, a run without a receiver and a receiver
// that cannot show it are each one warning saying why, and the lines after them still act.
TEST_F(ControlInputTest, OverlayLinesReachTheirReceiverOrWarn) {
    ControlInput control(fds[0]);
    Write("@overlay on\n@overlay off\n");
    control.Poll(scene);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("nothing shows the overlay here"), std::string::npos) << warnings[0];

    std::vector<bool> got;
    bool allowed = true;
    control.onOverlay = [&](bool on, std::string& why) {
        if (!allowed) {
            why = "debug mode only";
            return false;
        }
        got.push_back(on);
        return true;
    };
    struct Case {
        const char* line;
        const char* warning;  // nullptr: delivered
    } cases[] = {
        {"@overlay on", nullptr},
        {"@overlay off", nullptr},
        {"@overlay 1", nullptr},
        {"@overlay false", nullptr},
        {"@overlay", "@overlay on|off"},
        {"@overlay maybe", "@overlay on|off"},
        {"@overlay on off", "@overlay on|off"},
    };
    warnings.clear();
    for (const Case& c : cases) Write(std::string(c.line) + "\n");
    control.Poll(scene);
    EXPECT_EQ(got, (std::vector<bool>{true, false, true, false}));
    ExpectWarnings(cases);

    allowed = false;
    warnings.clear();
    Write("@overlay on\n@key F3\n");
    int key = 0;
    control.onKey = [&](int k) { key = k; };
    control.Poll(scene);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("debug mode only"), std::string::npos) << warnings[0];
    EXPECT_EQ(key, 284) << "F3, the key that toggles the overlay in a window";
}

// Counts, durations and points are bounded before they size anything: a line past a bound is
// a warning naming the bound, and the lines at the bounds still act.
TEST_F(ControlInputTest, CountsDurationsAndPointsAreBounded) {
    ControlInput control(fds[0]);
    long pointerSteps = 0;
    control.onPointer = [&](ControlInput::Pointer, float, float) { ++pointerSteps; };
    control.isReady = [](const std::string&) { return false; };
    struct Case {
        const char* line;
        const char* warning;  // nullptr: accepted
    } cases[] = {
        {"@drag 0 0 10 10 3e10", "MS from 0 to 600000"},
        {"@drag 0 0 10 10 600001", "MS from 0 to 600000"},
        {"@drag 0 0 10 10 -1", "MS from 0 to 600000"},
        {"@drag 0 0 2e6 10 50", "coordinates within 1000000"},
        {"@drag 3e38 0 10 10 50", "coordinates within 1000000"},
        {"@tap 1e30 5", "coordinates within 1000000"},
        {"@move 5 -1000001", "coordinates within 1000000"},
        {"@wait 1e30", "FRAMES a whole number up to 36000"},
        {"@wait 36001", "FRAMES a whole number up to 36000"},
        {"@waitfor Panel 99999999", "FRAMES from 1 to 36000"},
        {"@drag 0 0 10 10 600000", nullptr},
        {"@press -1000000 1000000", nullptr},
    };
    for (const Case& c : cases) Write(std::string(c.line) + "\n");
    control.Poll(scene);
    ExpectWarnings(cases);
    EXPECT_EQ(control.pendingSteps(), 36001u) << "ten minutes of frames, and the press before";

    // Pending steps over all drags are bounded too: at most 27 ten-minute drags (36002 steps
    // each) are under way at once, the one above included.
    warnings.clear();
    for (int i = 0; i < 28; ++i) Write("@drag 0 0 10 10 600000\n");
    control.Poll(scene);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("pointer steps would be pending"), std::string::npos) << warnings[0];
    warnings.clear();
    Write("@wait 36000\n");
    control.Poll(scene);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_GT(pointerSteps, 0);
}

// "@dump" and "@set" hand their parts to their receivers at once; what the receiver refuses,
// a malformed line and a line nothing receives are warnings that name the reason.
TEST_F(ControlInputTest, DumpAndSetLinesPassTheirPartsOn) {
    ControlInput control(fds[0]);
    std::vector<std::string> got;
    control.onDump = [&](const std::string& path, const std::string& file, std::string& detail) {
        got.push_back("dump [" + path + "] [" + file + "]");
        if (path == "Missing") detail = "no object Missing";
        else detail = "3 objects";
        return path != "Missing";
    };
    control.onSet = [&](const std::string& target, const std::string& value, std::string& detail) {
        got.push_back("set [" + target + "] [" + value + "]");
        detail = target.find("Bad") == std::string::npos ? "\"read back\"" : "expects string";
        return target.find("Bad") == std::string::npos;
    };
    struct Case {
        const char* line;
        const char* received;  // nullptr: nothing received
        const char* warning;   // nullptr: accepted
    } cases[] = {
        {"@dump scene.json", "dump [] [scene.json]", nullptr},
        {"@dump Panel/list out dir/list.json", "dump [Panel/list] [out dir/list.json]", nullptr},
        {"@dump   Panel   list.json  ", "dump [Panel] [list.json]", nullptr},
        {"@dump Missing x.json", "dump [Missing] [x.json]",
         "cannot dump Missing to x.json: no object"},
        {"@dump", nullptr, "@dump [OBJECT_PATH] FILE"},
        {"@set Panel/title.UILabel.text Hello  world",
         "set [Panel/title.UILabel.text] [Hello  world]", nullptr},
        {"@set a.UILabel.color {\"r\": 1}\r", "set [a.UILabel.color] [{\"r\": 1}]", nullptr},
        {"@set Bad.UILabel.text true", "set [Bad.UILabel.text] [true]",
         "cannot set Bad.UILabel.text: expects string"},
        {"@set Panel/title.UILabel.text", nullptr, "@set OBJECT_PATH.Component.field VALUE"},
        {"@set", nullptr, "@set OBJECT_PATH.Component.field VALUE"},
    };
    size_t w = 0;
    for (const Case& c : cases) {
        got.clear();
        Write(std::string(c.line) + "\n");
        control.Poll(scene);
        if (c.received) EXPECT_EQ(got, std::vector<std::string>{c.received}) << c.line;
        else EXPECT_TRUE(got.empty()) << c.line;
        if (c.warning) {
            ASSERT_EQ(warnings.size(), w + 1) << c.line;
            EXPECT_NE(warnings[w].find(c.warning), std::string::npos) << warnings[w];
            ++w;
        }
        EXPECT_EQ(warnings.size(), w) << c.line;
    }

    ControlInput bare(fds[0]);
    Write("@dump a.json\n@set a.B.c 1\n");
    EXPECT_EQ(bare.Poll(scene), 0);
    ASSERT_EQ(warnings.size(), w + 2);
    EXPECT_NE(warnings[w].find("nothing receives dump lines"), std::string::npos);
    EXPECT_NE(warnings[w + 1].find("nothing receives set lines"), std::string::npos);
}

TEST_F(ControlInputTest, EndOfInputDeliversTheLastLineAndStops) {
    ControlInput control(fds[0]);
    // There is no line break at the end; closing the writer is what completes this line.
    Write("GameManager PayResultCallback last");
    CloseWriter();
    EXPECT_EQ(control.Poll(scene), 1);
    EXPECT_TRUE(control.closed());
    EXPECT_EQ(inbox->got, (Got{{"PayResultCallback", "last"}}));
    // Polling after the end stays harmless and does not deliver the last line again.
    EXPECT_EQ(control.Poll(scene), 0);
}

}  // namespace

// The lines of a scripted session: pointer lines may name an object (its screen point comes
// from `locate`); "@wait N" holds the lines after it for N polls and "@waitfor" until its object
// is ready or its limit ends; the held lines still run after the input has ended.
TEST_F(ControlInputTest, SessionLinesWaitForFramesAndObjects) {
    ControlInput control(fds[0]);
    std::vector<std::string> got;
    bool ready = false;
    const char* kinds[] = {"press", "move", "release"};
    control.onPointer = [&](ControlInput::Pointer k, float x, float y) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %g,%g", kinds[static_cast<int>(k)], x, y);
        got.push_back(buf);
    };
    // Returning false says that the path names no object on screen, which becomes the "no active
    // object" warning for Nowhere.
    control.locate = [&](const std::string& path, float& x, float& y) {
        if (path != "LoginPanel/btn") return false;
        x = 360, y = 900;
        return true;
    };
    control.onText = [&](const std::string& t) { got.push_back("text " + t); };
    control.onScreenshot = [&](const std::string& f) { got.push_back("shot " + f); };
    control.onQuit = [&] { got.push_back("quit"); };
    control.isReady = [&](const std::string& path) { return ready && path == "LoginPanel"; };
    // Poll 1 queues the tap and stops at "@wait 2". Poll 2 performs the tap, and poll 3 sends the
    // text and stops at LoginPanel. That object is not ready in polls 4 to 6; in poll 7 it is, so
    // the screenshot follows and the wait for Never begins. Poll 8 still waits, and poll 9 gives
    // up and runs the rest.
    Write(
        "# a comment\n"
        "@tap LoginPanel/btn\n"
        "@wait 2\n"
        "@text lu bu\n"
        "@waitfor LoginPanel\n"
        "@screenshot a.png\n"
        "@waitfor Never 2\n"
        "@tap Nowhere\n"
        "@wait x\n"
        "@waitfor\n"
        "@quit\n");
    // The input ends before the first poll, so everything after the first wait runs from lines
    // already held in memory.
    CloseWriter();
    control.Poll(scene);
    EXPECT_TRUE(got.empty()) << "the tap acts at the next frame, the rest waits";
    control.Poll(scene);
    EXPECT_EQ(got, (std::vector<std::string>{"press 360,900", "release 360,900"}));
    control.Poll(scene);  // two polls after the wait
    EXPECT_EQ(got.back(), "text lu bu");
    for (int i = 0; i < 3; ++i) control.Poll(scene);
    EXPECT_EQ(got.back(), "text lu bu") << "held while the object is not ready";
    EXPECT_GT(control.held(), 0u);
    ready = true;
    control.Poll(scene);
    EXPECT_EQ(got.back(), "shot a.png");
    EXPECT_TRUE(warnings.empty());
    control.Poll(scene);
    EXPECT_EQ(got.back(), "shot a.png") << "one frame of two waited for Never";
    control.Poll(scene);  // given up: the rest runs
    EXPECT_EQ(got.back(), "quit");
    EXPECT_EQ(control.held(), 0u);
    // All four come from the last poll, in input order: the wait given up, the unknown object, the
    // bad frame count and the missing path. None of them keeps "@quit" from running.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_NE(warnings[0].find("gave up waiting for Never"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("no active object Nowhere"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("@wait FRAMES"), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[3].find("@waitfor OBJECT_PATH [FRAMES]"), std::string::npos) << warnings[3];

    // Without receivers the session lines are refused, not lost silently.
    int again[2];
    // The fixture's writer is closed by now, so this part needs a pipe of its own, which it also
    // has to close itself.
    ASSERT_EQ(pipe(again), 0);
    ControlInput bare(again[0]);
    warnings.clear();
    const char* lines = "@tap Some/Object\n@quit\n@waitfor A\n";
    ASSERT_EQ(write(again[1], lines, strlen(lines)), (ssize_t)strlen(lines));
    // `bare` has no callbacks set: the tap can't be located, there is nothing to quit and nothing
    // to ask whether A is ready. Each line gives one warning and none counts as delivered.
    EXPECT_EQ(bare.Poll(scene), 0);
    EXPECT_EQ(warnings.size(), 3u);
    for (const auto& w : warnings) EXPECT_NE(w.find("nothing"), std::string::npos) << w;
    close(again[0]);
    close(again[1]);
}

// Frames that run unpaced (shell --fast) do not cut a wait for an object short: with a floor per
// frame, "@waitfor" gives up only once its frames have passed and as much real time as they count
// for, however fast they are polled.
TEST_F(ControlInputTest, AWaitForAnObjectLastsItsFramesInRealTimeWithAFloor) {
    struct Session {
        int fds[2] = {-1, -1};
        std::vector<std::string> got;
        bool ready = false;
        std::unique_ptr<ControlInput> control;
        Session(double floor, const std::string& lines) {
            EXPECT_EQ(pipe(fds), 0);
            control = std::make_unique<ControlInput>(fds[0]);
            control->onQuit = [this] { got.push_back("quit"); };
            control->isReady = [this](const std::string& path) { return ready && path == "Panel"; };
            control->frameSecondsFloor = floor;
            EXPECT_EQ(write(fds[1], lines.data(), lines.size()), (ssize_t)lines.size());
            close(fds[1]);
        }
        ~Session() { close(fds[0]); }
    };
    Session slow(3600, "@waitfor Panel 2\n@quit\n");  // never given up within this test
    for (int i = 0; i < 10; ++i) slow.control->Poll(scene);
    EXPECT_TRUE(slow.got.empty()) << "ten fast polls are not two frames' time";
    EXPECT_TRUE(warnings.empty());
    slow.ready = true;
    slow.control->Poll(scene);
    EXPECT_EQ(slow.got, std::vector<std::string>{"quit"});

    // A small floor: given up once both the polls and their time have passed.
    Session quick(0.001, "@waitfor Never 2\n@quit\n");
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(10);
    while (quick.got.empty() && std::chrono::steady_clock::now() < deadline)
        quick.control->Poll(scene);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(quick.got, std::vector<std::string>{"quit"});
    EXPECT_GE(waited, 0.002);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("gave up waiting for Never"), std::string::npos) << warnings[0];
}
