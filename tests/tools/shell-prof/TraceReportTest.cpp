/*
 * Feeds small traces, written out in the source, to the parser, the summary, the text report and
 * the flame graph, and compares the results with numbers worked out by hand. The phase test and
 * the sample test both run kTrace through Parse and then Summarise, and look rows up by name with
 * Find. The refusal test gives Parse broken input and looks for the reason in the error text. The
 * flame graph test fills a Trace directly, without Parse, and reads the rectangles back out of the
 * SVG with a regular expression.
 */
#include "tools/shell-prof/TraceReport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Two frames of 1000 us: phases nested in them, a phase nested in itself (a layout inside a
// layout), sampled stacks with the VM's states and a recursive function, and one async span.
const char* kTrace = R"json({"traceEvents":[
 {"ph":"M","pid":1,"tid":1,"name":"thread_name","args":{"name":"main"}},
 {"ph":"X","pid":1,"tid":1,"name":"frame","cat":"frame","ts":0,"dur":1000,"args":{"frame":1}},
 {"ph":"X","pid":1,"tid":1,"name":"Update","cat":"phase","ts":0,"dur":600},
 {"ph":"X","pid":1,"tid":1,"name":"script Update","cat":"phase","ts":100,"dur":300},
 {"ph":"X","pid":1,"tid":1,"name":"draw","cat":"phase","ts":600,"dur":400},
 {"ph":"X","pid":1,"tid":1,"name":"UI layout","cat":"phase","ts":650,"dur":200},
 {"ph":"X","pid":1,"tid":1,"name":"UI layout","cat":"phase","ts":700,"dur":50},
 {"ph":"X","pid":1,"tid":1,"name":"frame","cat":"frame","ts":2000,"dur":1000,"args":{"frame":2}},
 {"ph":"X","pid":1,"tid":1,"name":"Update","cat":"phase","ts":2000,"dur":1000},
 {"ph":"X","pid":1,"tid":2,"name":"a","cat":"lua","ts":100,"dur":50},
 {"ph":"b","pid":1,"tid":1,"id":"0x1","name":"file:///x","cat":"download","ts":10},
 {"ph":"e","pid":1,"tid":1,"id":"0x1","name":"file:///x","cat":"download","ts":900}
],
"stackFrames":{"1":{"name":"main"},"2":{"name":"a","parent":"1"},"3":{"name":"b","parent":"2"},
 "4":{"name":"(GC)","parent":"2"},"5":{"name":"a","parent":"3"}},
"samples":[{"tid":1,"ts":1,"sf":"3","weight":3},{"tid":1,"ts":2,"sf":"4","weight":1},
 {"tid":1,"ts":3,"sf":"5","weight":2},{"tid":1,"ts":4,"sf":"1","weight":1}],
"displayTimeUnit":"ms","otherData":{"lua_sample_ms":"0.5"}})json";

// Null when no row has the name, which some checks expect. The pointer goes into `v`, so the
// vector must outlive it unchanged.
const shellprof::Entry* Find(const std::vector<shellprof::Entry>& v, const std::string& name) {
    for (const auto& e : v)
        if (e.name == name) return &e;
    return nullptr;
}

// kTrace is in microseconds, the report in milliseconds. Self time is a span's length less the
// spans nested directly in it: Update has 600 - 300 us in the first frame and 1000 us in the
// second, so 1.3 ms self and 1.6 ms total.
TEST(TraceReportTest, PhasesBySelfAndTotalTime) {
    shellprof::Trace t;
    std::string error;
    ASSERT_TRUE(shellprof::Parse(kTrace, t, &error)) << error;
    shellprof::Report r = shellprof::Summarise(t);
    EXPECT_EQ(r.frames, 2);
    EXPECT_DOUBLE_EQ(r.frameMsTotal, 2.0);
    // The b and e events share the id 0x1 and count as one span.
    EXPECT_EQ(r.asyncSpans, 1u);
    struct Case {
        const char* name;
        double self, total;
        long count;
    } cases[] = {
        {"Update", 0.3 + 1.0, 1.6, 2},
        {"script Update", 0.3, 0.3, 1},
        {"draw", 0.2, 0.4, 1},
        // The inner layout is counted in its own self time but not again in the total.
        {"UI layout", 0.15 + 0.05, 0.2, 2},
    };
    for (const Case& c : cases) {
        const shellprof::Entry* e = Find(r.phases, c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_NEAR(e->selfMs, c.self, 1e-9) << c.name;
        EXPECT_NEAR(e->totalMs, c.total, 1e-9) << c.name;
        EXPECT_EQ(e->count, c.count) << c.name;
    }
    EXPECT_EQ(Find(r.phases, "frame"), nullptr) << "frames hold the phases; they are not one";
    EXPECT_EQ(Find(r.phases, "a"), nullptr) << "the sampled stacks' spans are not phases";
    // Rows come by falling self time: Update 1.3, script Update 0.3, then the two at 0.2, where
    // upper case sorts before lower.
    ASSERT_EQ(r.phases.size(), 4u);
    EXPECT_EQ(r.phases[0].name, "Update");
    // Ties in self time go by name: "UI layout" (0.2) and "draw" (0.2).
    EXPECT_EQ(r.phases[2].name, "UI layout");
    EXPECT_EQ(r.phases[3].name, "draw");
    // draw moves up to second here, with 0.4 ms total against 0.3 for script Update.
    auto byTotal = shellprof::ByTotal(r.phases);
    EXPECT_EQ(byTotal[0].name, "Update");
    EXPECT_EQ(byTotal[1].name, "draw");
}

// The weights 3, 1, 2 and 1 make 7 samples of 0.5 ms. A stack's weight is the self time of its
// last frame, so b gets 3 x 0.5 = 1.5 ms. a ends only the stack of weight 2, hence 1.0 ms, but is
// in stacks worth 3 + 1 + 2 = 6 samples, hence 3.0 ms total.
TEST(TraceReportTest, ScriptFunctionsFromTheSamples) {
    shellprof::Trace t;
    std::string error;
    ASSERT_TRUE(shellprof::Parse(kTrace, t, &error)) << error;
    shellprof::Report r = shellprof::Summarise(t);
    EXPECT_EQ(r.samples, 7);
    EXPECT_DOUBLE_EQ(r.sampleMs, 0.5);
    struct Case {
        const char* name;
        double self, total;  // ms, at 0.5 ms a sample
    } cases[] = {
        {"main", 0.5, 3.5},  // every sample has it
        {"a", 1.0, 3.0},     // main;a;b;a: recursion counts once in the total
        {"b", 1.5, 2.5},
    };
    for (const Case& c : cases) {
        const shellprof::Entry* e = Find(r.functions, c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_NEAR(e->selfMs, c.self, 1e-9) << c.name;
        EXPECT_NEAR(e->totalMs, c.total, 1e-9) << c.name;
    }
    EXPECT_EQ(r.functions[0].name, "b");
    EXPECT_EQ(Find(r.functions, "(GC)"), nullptr) << "the VM's states are listed apart";
    // The stack main;a;(GC) has weight 1: its 0.5 ms is the state's self time, not a's, though a's
    // total includes it.
    const shellprof::Entry* gc = Find(r.states, "(GC)");
    ASSERT_NE(gc, nullptr);
    EXPECT_NEAR(gc->selfMs, 0.5, 1e-9);
    std::string text = shellprof::Format(r, 2);
    EXPECT_NE(text.find("2 frames"), std::string::npos) << text;
    EXPECT_NE(text.find("script functions by self time (7 samples of 0.500 ms"), std::string::npos)
        << text;
    // --top 2: two rows a table; the layout is third by self time and fourth by total.
    EXPECT_EQ(text.find("UI layout\n"), std::string::npos) << text;
}

// The expected texts are fragments, so the rest of a message may change freely. In the last case
// frames 1 and 2 name each other as parent, so a walk to the root would never end.
TEST(TraceReportTest, BadFilesAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"{\"traceEvents\":[", "not JSON"},
        // Nesting past the content depth limit is refused, not walked down the stack.
        {nullptr, "nested deeper than"},
        {"{\"events\":[]}", "no \"traceEvents\" array"},
        {"{\"traceEvents\":[],\"stackFrames\":{},\"samples\":[{\"sf\":\"9\"}]}",
         "stack frame 9, which is not listed"},
        {"{\"traceEvents\":[],\"stackFrames\":{\"1\":{\"name\":\"a\",\"parent\":\"2\"},"
         "\"2\":{\"name\":\"b\",\"parent\":\"1\"}},\"samples\":[{\"sf\":\"1\"}]}",
         "loop"},
    };
    // The brackets balance, so depth alone is what gets this text refused.
    std::string deep =
        "{\"traceEvents\":[" + std::string(200000, '[') + std::string(200000, ']') + "]}";
    for (const Case& c : cases) {
        shellprof::Trace t;
        std::string error;
        // A null json in the table selects the deep text.
        std::string json = c.json ? c.json : deep;
        EXPECT_FALSE(shellprof::Parse(json, t, &error)) << json.substr(0, 40);
        EXPECT_NE(error.find(c.error), std::string::npos) << json.substr(0, 40) << ": " << error;
    }
    shellprof::Trace t;
    std::string error;
    EXPECT_FALSE(shellprof::Load("/nonexistent/trace.json", t, &error));
    EXPECT_NE(error.find("cannot read /nonexistent/trace.json"), std::string::npos) << error;
    // The bare array form is a trace too.
    EXPECT_TRUE(
        shellprof::Parse("[{\"ph\":\"X\",\"tid\":1,\"name\":\"Update\",\"cat\":\"phase\","
                         "\"ts\":0,\"dur\":5}]",
                         t, &error))
        << error;
    EXPECT_EQ(shellprof::Summarise(t).phases.size(), 1u);
}

// The flame graph: one rectangle per call path, as wide as its samples, callers below callees,
// names escaped for XML.
TEST(TraceReportTest, FlameGraphWidthsFollowTheSamples) {
    // The two equal stacks must merge into one rectangle of 1 + 2 = 3 samples. With c's 1 and
    // main's own 4, main spans all 8.
    shellprof::Trace t;
    t.sampleMs = 1;
    t.stacks = {{"main", "a<b>&"}, {"main", "a<b>&"}, {"main", "c"}, {"main"}};
    t.weights = {1, 2, 1, 4};
    std::string svg = shellprof::FlameGraphSvg(t);
    EXPECT_EQ(svg.find("a<b>"), std::string::npos) << "unescaped";
    EXPECT_NE(svg.find("<title>a&lt;b&gt;&amp; (3 samples"), std::string::npos) << svg;
    // Captures name, samples, x, y and width in that order. The name stops at "<" or "(", and
    // stays in its escaped form, which is why the lookup below uses the entities.
    std::regex rect(
        "<title>([^<(]+) \\((\\d+) samples[^<]*</title><rect x=\"([0-9.]+)\" "
        "y=\"([0-9.]+)\" width=\"([0-9.]+)\"");
    struct Box {
        double x, y, w;
        int samples;
    };
    std::map<std::string, Box> boxes;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
         ++it)
        boxes[(*it)[1]] = {std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5]),
                           std::stoi((*it)[2])};
    // Checked before the lookups, because operator[] would add an empty box for a missing name.
    ASSERT_EQ(boxes.size(), 3u) << svg;
    const Box& main = boxes["main"];
    const Box& a = boxes["a&lt;b&gt;&amp;"];
    const Box& c = boxes["c"];
    EXPECT_EQ(main.samples, 8);
    EXPECT_EQ(a.samples, 3);
    EXPECT_NEAR(a.w / main.w, 3.0 / 8, 1e-3);
    EXPECT_NEAR(c.w / main.w, 1.0 / 8, 1e-3);
    // SVG's y axis points down, so the lower rectangle has the larger y.
    EXPECT_GT(main.y, a.y) << "the caller below";
    EXPECT_DOUBLE_EQ(a.y, c.y);
    EXPECT_NEAR(c.x, a.x + a.w, 1e-3) << "siblings side by side, by name";
    EXPECT_NE(svg.find("Script stacks: 8 samples"), std::string::npos);
}

}  // namespace
