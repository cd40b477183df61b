/*
 * Runs a Player frame by frame and checks what the profiler records of it: frame ranges, trace
 * files and the overlay's history. A Worker component leaves a scope and a counter in its Update,
 * so there is something known to look for. Traces are written to a temporary file, which Read
 * turns into plain structs for the tests to search. The profiler's state is shared by the whole
 * process, so a test that starts a trace or the overlay has to see it ended before it returns.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"

using namespace engine;
namespace profile = engine::profile;

namespace {

// The top-level phases of one frame in the order the loop runs them. The tests below also reach
// Update by its index, 3, so a phase added in front of it means changing those places too.
const std::vector<std::string> kPhases = {"input",   "FixedUpdate",  "Start",  "Update",
                                          "tasks",   "LateUpdate",   "draw",   "OnGUI",
                                          "present", "end of frame", "destroy"};

// Opens a phase of its own in Update, sets a counter, and notes whether frames recorded.
struct Worker : Component {
    // One entry per Update, so the position tells the frame: index 0 is the first frame the worker
    // lived through.
    std::vector<bool> active;
    void Update() override {
        active.push_back(profile::Active());
        profile::Scope scope("work");
        scope.Arg("objects", 3);
        profile::SetCounter(profile::Counter::Quads, 12);
        // Volatile keeps the compiler from dropping the loop, so Update takes a time that can be
        // measured; the overlay test needs it above zero.
        volatile double x = 0;
        for (int i = 0; i < 1000; ++i) x = x + i;
    }
};

// One entry of the trace's "traceEvents". ph is its kind: "X" a span with a duration, "b" and "e"
// the two ends of an async span, "C" a counter. ts and dur are in microseconds. What an entry
// lacks keeps its default.
struct Event {
    std::string ph, name, cat;
    int tid = 0;
    double ts = 0, dur = 0;
    std::string id;
    std::map<std::string, std::string> args;
};

// The parts of a trace file the tests look at. A sample names only its innermost frame; the rest
// of its stack is found by following parents in frames.
struct Parsed {
    std::vector<Event> events;
    std::map<std::string, std::pair<std::string, std::string>> frames;  // id -> name, parent
    std::vector<std::pair<std::string, int>> samples;                   // sf, weight
};

// Loads a finished trace. Call it once the trace has closed, as an unfinished document would not
// parse.
Parsed Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    rapidjson::Document d;
    d.Parse(text.c_str());
    Parsed p;
    EXPECT_FALSE(d.HasParseError()) << text.substr(0, 400);
    // The EXPECT above has already failed the test but does not stop it; reading members of a
    // broken document would abort the whole run.
    if (d.HasParseError()) return p;
    for (const auto& e : d["traceEvents"].GetArray()) {
        Event ev;
        ev.ph = e["ph"].GetString();
        ev.name = e["name"].GetString();
        if (e.HasMember("cat")) ev.cat = e["cat"].GetString();
        if (e.HasMember("tid")) ev.tid = e["tid"].GetInt();
        if (e.HasMember("ts")) ev.ts = e["ts"].GetDouble();
        if (e.HasMember("dur")) ev.dur = e["dur"].GetDouble();
        if (e.HasMember("id")) ev.id = e["id"].GetString();
        // Integers become text, so tests compare an argument with "3" or "Success" alike. An
        // argument that is neither a string nor an integer would trip rapidjson's assertion.
        if (e.HasMember("args"))
            for (const auto& a : e["args"].GetObject())
                ev.args[a.name.GetString()] =
                    a.value.IsString() ? a.value.GetString() : std::to_string(a.value.GetInt64());
        p.events.push_back(ev);
    }
    const rapidjson::Value& root = d;  // const: non-const member iterators are ambiguous in C++20
    // A root frame has no "parent" and gets an empty one, which ends the walk up a stack.
    for (const auto& f : root["stackFrames"].GetObject())
        p.frames[f.name.GetString()] = {
            f.value["name"].GetString(),
            f.value.HasMember("parent") ? f.value["parent"].GetString() : ""};
    for (const auto& smp : d["samples"].GetArray())
        p.samples.push_back({smp["sf"].GetString(), smp["weight"].GetInt()});
    return p;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side from writing to the same file.
        path = (std::filesystem::temp_directory_path() /
                ("profiler-test-" + std::to_string(getpid()) + ".json"))
                   .string();
    }
    // Removing a file that was never made is no error, so tests without a trace need no special
    // care.
    void TearDown() override { std::filesystem::remove(path); }
    std::string path;
};

// A range counts from 1 and includes both ends; an open end is stored as LONG_MAX. Zero, a
// reversed range, spaces and a lone number are refused, and so is the long number, though a 64-bit
// long could hold it.
TEST_F(ProfilerTest, FrameRangesParse) {
    struct Case {
        const char* text;
        bool ok;
        long first, last;
    } cases[] = {
        {"1-10", true, 1, 10},
        {"100-100", true, 100, 100},
        {"5-", true, 5, LONG_MAX},
        {"0-10", false, 0, 0},
        {"10-5", false, 0, 0},
        {"-5", false, 0, 0},
        {"7", false, 0, 0},
        {"a-b", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"1 - 2", false, 0, 0},
        {"99999999999999-", false, 0, 0},
    };
    for (const Case& c : cases) {
        profile::FrameRange r;
        EXPECT_EQ(profile::FrameRange::Parse(c.text, r), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(r.first, c.first) << c.text;
        EXPECT_EQ(r.last, c.last) << c.text;
        // "5-" must come back as "5-", not with LONG_MAX spelled out.
        EXPECT_EQ(r.Text(), c.text);  // written back as it was read
    }
}

// With no trace and no overlay nothing records: no frame is active, no history grows.
TEST_F(ProfilerTest, NothingRecordsWhileOff) {
    Scene scene;
    FixedClock clock;
    Player player(scene, &clock);
    player.uncapped = true;
    auto* w = GameObject::Create("w")->AddComponent<Worker>();
    // Frames recorded by an earlier test may still be there, so the size is compared with itself
    // and not with 0.
    int history = profile::HistorySize();
    player.RunFrames(3);
    EXPECT_EQ(w->active, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(profile::Armed());
    EXPECT_EQ(profile::HistorySize(), history);
    EXPECT_EQ(profile::AsyncBegin("download", "x"), 0u) << "no span while nothing records";
}

// A trace of frames 2-4: only those frames, each tiled by the frame loop's phases in order,
// a component's scope nested in Update, counters, async spans (one ended on another thread, one
// never) and sampled stacks drawn as nested spans; the trace finishes by itself after frame 4.
TEST_F(ProfilerTest, TraceRecordsTheFramesOfItsRange) {
    Scene scene;
    FixedClock clock;
    Player player(scene, &clock);
    player.uncapped = true;
    auto* w = GameObject::Create("w")->AddComponent<Worker>();
    std::string error;
    // The range includes both ends: frames 2, 3 and 4 are recorded, 1 and 5 are not.
    ASSERT_TRUE(profile::StartTrace(path, {2, 4}, &error)) << error;
    EXPECT_TRUE(profile::Armed());
    player.RunFrame();  // 1: not traced
    // Armed is not yet recording: between frames 1 and 2 a span gets the id 0, which stands for no
    // span.
    EXPECT_EQ(profile::AsyncBegin("download", "early"), 0u);
    uint64_t done = 0, open = 0;
    // Posted work runs inside the next frame, so these spans begin while frame 2 records and get
    // real ids.
    player.Post([&] {
        done = profile::AsyncBegin("download", "file:///done");
        open = profile::AsyncBegin("update", "never ends");
    });
    player.RunFrame();  // 2
    ASSERT_NE(done, 0u);
    // Joined at once, so the end is in before frame 3 starts.
    std::thread([&] { profile::AsyncEnd("download", done, "Success"); }).join();
    // The first two samples share "main;a", which stays open across them. EndSampledStack closes
    // it, so the third sample opens main, a and b anew although its stack equals the first.
    player.Post([] {
        profile::Sample("main;a;b", 1);
        profile::Sample("main;a;c", 2);
        profile::EndSampledStack();
        profile::Sample("main;a;b", 1);
    });
    player.RunFrame();  // 3
    EXPECT_TRUE(profile::TraceOpen());
    player.RunFrame();  // 4: the last
    EXPECT_FALSE(profile::TraceOpen()) << "the trace finishes with its range";
    EXPECT_FALSE(profile::Armed());
    profile::AsyncEnd("update", open, "late");  // after the trace: nothing, no crash
    player.RunFrame();                          // 5
    EXPECT_EQ(w->active, (std::vector<bool>{false, true, true, true, false}));

    Parsed p = Read(path);
    std::vector<Event> frames, phases;
    for (const Event& e : p.events) {
        // Thread 1 carries the frame loop's spans; the sampled stacks are drawn on thread 2 and
        // are checked further down.
        if (e.ph != "X" || e.tid != 1) continue;
        (e.name == "frame" ? frames : phases).push_back(e);
    }
    ASSERT_EQ(frames.size(), 3u);
    for (size_t f = 0; f < frames.size(); ++f) {
        const Event& frame = frames[f];
        // The first frame in the file is number 2, hence the offset.
        EXPECT_EQ(frame.args.at("frame"), std::to_string(f + 2));
        double end = frame.ts + frame.dur;
        std::vector<const Event*> top;
        const Event* work = nullptr;
        for (const Event& e : phases) {
            // Picks the spans that lie within this frame. The slack is 0.001 microseconds, one
            // nanosecond, for rounding when ts and dur are added as doubles.
            if (e.ts < frame.ts - 1e-3 || e.ts + e.dur > end + 1e-3) continue;
            // The worker's scope lies inside Update, so it must not count among the phases that
            // tile the frame.
            if (e.name == "work") work = &e;
            else top.push_back(&e);
        }
        ASSERT_EQ(top.size(), kPhases.size()) << "frame " << f + 2;
        for (size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(top[i]->name, kPhases[i]);
            // Each phase starts where the one before it ended.
            if (i > 0) {
                // Times are written to the nanosecond, 0.001 microseconds. A tolerance of 0.0015
                // passes a difference of one nanosecond and fails one of two.
                EXPECT_NEAR(top[i]->ts, top[i - 1]->ts + top[i - 1]->dur, 0.0015);
            }
        }
        ASSERT_NE(work, nullptr);
        const Event* update = top[3];
        EXPECT_GE(work->ts, update->ts);
        EXPECT_LE(work->ts + work->dur, update->ts + update->dur + 1e-3);
        EXPECT_EQ(work->args.at("objects"), "3");
    }
    std::map<std::string, std::vector<const Event*>> async;
    int counters = 0;
    for (const Event& e : p.events) {
        if (e.ph == "b" || e.ph == "e") async[e.name].push_back(&e);
        if (e.ph == "C" && e.name == "quads" && e.args.at("count") == "12") ++counters;
    }
    // One for each recorded frame, although the worker set the counter in all five.
    EXPECT_EQ(counters, 3);
    ASSERT_EQ(async["file:///done"].size(), 2u);
    EXPECT_EQ(async["file:///done"][0]->id, async["file:///done"][1]->id);
    EXPECT_EQ(async["file:///done"][1]->args.at("result"), "Success");
    // Its begin, and an end that the trace wrote itself on closing, so a viewer finds no open
    // span.
    ASSERT_EQ(async["never ends"].size(), 2u) << "ended when the trace finished";
    EXPECT_EQ(async["never ends"][1]->args.at("result"), "still running when the trace ended");
    EXPECT_EQ(async.count("early"), 0u);

    // Samples: their stacks through the frames' parents, root first.
    auto stack = [&](std::string id) {
        std::string out;
        while (!id.empty()) {
            out = p.frames.at(id).first + (out.empty() ? "" : ";" + out);
            id = p.frames.at(id).second;
        }
        return out;
    };
    ASSERT_EQ(p.samples.size(), 3u);
    EXPECT_EQ(stack(p.samples[0].first), "main;a;b");
    EXPECT_EQ(stack(p.samples[1].first), "main;a;c");
    EXPECT_EQ(p.samples[1].second, 2);
    // Drawn as spans: "a" lasts over b and c until the stack ended; then a second main;a;b.
    std::map<std::string, int> drawn;
    const Event* a = nullptr;
    const Event* c = nullptr;
    for (const Event& e : p.events)
        if (e.ph == "X" && e.tid == 2) {
            ++drawn[e.name];
            // The first "a" only, the one that spans b and c; the second belongs to the stack
            // sampled later.
            if (e.name == "a" && !a) a = &e;
            if (e.name == "c") c = &e;
        }
    // main and a are drawn once for the first two samples and once for the third, b once in each
    // stack, c only in the first.
    EXPECT_EQ(drawn, (std::map<std::string, int>{{"main", 2}, {"a", 2}, {"b", 2}, {"c", 1}}));
    ASSERT_TRUE(a && c);
    EXPECT_LE(a->ts, c->ts);
    EXPECT_NEAR(a->ts + a->dur, c->ts + c->dur, 0.0015) << "both end when the stack ended";
}

// A frame the debugger held (nested holds count once) shows the hold as one span of its own.
TEST_F(ProfilerTest, AHoldIsASpanOfItsFrame) {
    Scene scene;
    FixedClock clock;
    Player player(scene, &clock);
    std::string error;
    // The default range has no end within these frames, so StopTrace has to finish the file before
    // it is read.
    ASSERT_TRUE(profile::StartTrace(path, {}, &error)) << error;
    player.Post([&] {
        player.BeginHold();
        player.BeginHold();
        player.EndHold();
        player.EndHold();
    });
    player.RunFrames(2);
    profile::StopTrace();
    Parsed p = Read(path);
    std::vector<std::string> held;
    // Two begins and two ends of a hold must leave a single pair of events; a span per call would
    // give four.
    for (const Event& e : p.events)
        if (e.cat == "debugger") held.push_back(e.ph + " " + e.name);
    EXPECT_EQ(held, (std::vector<std::string>{"b held by the debugger", "e held by the debugger"}));
}

// The overlay's history: each frame's top-level phases in order while it is wanted.
TEST_F(ProfilerTest, OverlayHistoryKeepsTheLastFramesPhases) {
    Scene scene;
    FixedClock clock;
    Player player(scene, &clock);
    player.uncapped = true;
    GameObject::Create("w")->AddComponent<Worker>();
    profile::SetOverlay(true);
    player.RunFrames(3);
    // At least 3, as the history may still hold frames from before this test.
    ASSERT_GE(profile::HistorySize(), 3);
    for (int back = 0; back < 3; ++back) {
        const profile::FramePhases& f = profile::History(back);
        // History counts backwards from the newest: after three frames, 0 is frame 3 and 2 is
        // frame 1.
        EXPECT_EQ(f.frame, 3 - back);
        // Copied into strings, so the comparison is by text and not by pointer.
        std::vector<std::string> names(f.names, f.names + f.count);
        EXPECT_EQ(names, kPhases);
        int64_t sum = 0;
        for (int i = 0; i < f.count; ++i) sum += f.ns[i];
        // The phases lie inside the frame's work and do not overlap, so together they cannot
        // exceed it.
        EXPECT_LE(sum, f.workNs);
        EXPECT_GT(f.ns[3], 0) << "Update did work";
    }
    EXPECT_GE(profile::History(0).startNs, profile::History(1).startNs);
    // The second name is a copy at another address, so the lookup has to compare the text.
    EXPECT_EQ(profile::PhaseIndex("Update"), profile::PhaseIndex(std::string("Update").c_str()));
    profile::SetOverlay(false);
    EXPECT_FALSE(profile::Armed());
    int history = profile::HistorySize();
    long last = profile::History(0).frame;
    player.RunFrames(2);
    // The frames already kept stay readable, and the newest is still the last one before the
    // overlay was switched off.
    EXPECT_EQ(profile::History(0).frame, last) << "nothing recorded once the overlay went";
    EXPECT_EQ(profile::HistorySize(), history);
}

}  // namespace
