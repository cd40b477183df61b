/*
 * Checks the writer of trace files from its smallest pieces up to a whole document. The static
 * helpers that append strings and times are tried alone first, on plain std::strings. Then a trace
 * goes through its full course: Open, events, stack frames and samples, then Close, after which
 * the file is parsed with rapidjson and compared with what went in. The last test covers files
 * that cannot be created or fully written.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/TraceWriter.h"

using engine::TraceWriter;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id in the name keeps parallel runs apart. The caller removes the file.
std::string TempFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string(name) + "-" + std::to_string(getpid()) + ".json"))
        .string();
}

TEST(TraceWriterTest, StringsAreJsonWhateverTheBytes) {
    struct Case {
        // A std::string, since an input may hold a NUL. The length 9 in the table takes the
        // literal's eight characters and its closing NUL.
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("tab\tnl\n\x01", 9), "\"tab\\u0009nl\\u000a\\u0001\\u0000\""},  // a NUL too
        {"\xe5\x8d\xa1 \xf0\x9f\x83\x8f", "\"\xe5\x8d\xa1 \xf0\x9f\x83\x8f\""},      // kept whole
        {"bad \xff byte", "\"bad \\ufffd byte\""},
        {"cut \xe5\x8d", "\"cut \\ufffd\\ufffd\""},    // a sequence the string ends inside
        {"over \xc0\xaf", "\"over \\ufffd\\ufffd\""},  // an overlong "/"
        {"half \xed\xa0\x80", "\"half \\ufffd\\ufffd\\ufffd\""},  // a lone surrogate
    };
    for (const Case& c : cases) {
        std::string out;
        TraceWriter::AppendString(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
        rapidjson::Document d;
        d.Parse(out.c_str());
        EXPECT_FALSE(d.HasParseError()) << out;
    }
}

// Nanoseconds in, microseconds out: 123456789 becomes 123456.789. The fraction is padded to three
// digits, and a negative time has its sign once, in front.
TEST(TraceWriterTest, MicrosecondsHaveThreeExactDecimals) {
    struct Case {
        int64_t ns;
        const char* text;
    } cases[] = {{0, "0.000"},      {999, "0.999"},
                 {1000, "1.000"},   {123456789, "123456.789"},
                 {-1500, "-1.500"}, {1000000000001, "1000000000.001"}};
    for (const Case& c : cases) {
        std::string out;
        TraceWriter::AppendMicros(out, c.ns);
        EXPECT_EQ(out, c.text) << c.ns;
    }
}

TEST(TraceWriterTest, WritesEventsFramesAndSamplesAsOneDocument) {
    std::string path = TempFile("trace-writer");
    TraceWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, &error)) << error;
    w.ProcessName("shell");
    w.ThreadName(1, "main");
    std::string args;
    // Each call appends one member to args, quoting and escaping text values; the result goes to
    // Complete as the event's arguments.
    TraceWriter::AddArg(args, "frame", 7);
    TraceWriter::AddArg(args, "url", "file:///a \"b\"");
    // Start and duration are given in nanoseconds: 1000 and 2500 are read back below as 1.0 and
    // 2.5.
    w.Complete(1, "frame", "frame", 1000, 2500, args);
    w.AsyncBegin("download", "file:///x", 42, 1100);
    w.AsyncEnd("download", "file:///x", 42, 3000);
    // A counter takes its values as ready JSON members without the braces, so the caller has to
    // quote the names.
    w.Counter("Lua heap", 1000, "\"bytes\":4096");
    w.Instant(1, "GC cycle", "gc", 1500);
    // Parent 0 means no parent, so this frame is the root of its stack.
    int root = w.StackFrame(0, "main");
    int child = w.StackFrame(root, "Update");
    EXPECT_EQ(w.StackFrame(0, "main"), root) << "one frame per (parent, name)";
    EXPECT_NE(w.StackFrame(child, "main"), root) << "the same name under another parent";
    // The innermost frame is enough; Update leads to main through its parent.
    w.Sample(1, 1200, child, 3);
    ASSERT_TRUE(w.Close({{"producer", "test"}}, &error)) << error;
    EXPECT_FALSE(w.open());

    rapidjson::Document d;
    std::string text = Slurp(path);
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError()) << text;
    const auto& events = d["traceEvents"];
    ASSERT_TRUE(events.IsArray());
    // The count is still there after Close and must match what the file holds.
    EXPECT_EQ(events.Size(), w.events());
    const rapidjson::Value* frame = nullptr;
    for (const auto& e : events.GetArray())
        if (std::string(e["ph"].GetString()) == "X") frame = &e;
    ASSERT_NE(frame, nullptr);
    EXPECT_DOUBLE_EQ((*frame)["ts"].GetDouble(), 1.0);
    EXPECT_DOUBLE_EQ((*frame)["dur"].GetDouble(), 2.5);
    EXPECT_EQ((*frame)["args"]["frame"].GetInt(), 7);
    EXPECT_STREQ((*frame)["args"]["url"].GetString(), "file:///a \"b\"");
    const auto& frames = d["stackFrames"];
    // A sample's "sf" is the key of its frame in "stackFrames", and "parent" is a key into the
    // same object.
    std::string sf = d["samples"][0]["sf"].GetString();
    EXPECT_STREQ(frames[sf.c_str()]["name"].GetString(), "Update");
    std::string parent = frames[sf.c_str()]["parent"].GetString();
    EXPECT_STREQ(frames[parent.c_str()]["name"].GetString(), "main");
    EXPECT_FALSE(frames[parent.c_str()].HasMember("parent"));
    EXPECT_EQ(d["samples"][0]["weight"].GetInt(), 3);
    EXPECT_STREQ(d["otherData"]["producer"].GetString(), "test");
    std::filesystem::remove(path);
}

// A trace that could not be written whole says so at Close: a full disk is not a success.
TEST(TraceWriterTest, AFailedWriteIsReportedAtClose) {
    // On Linux this device opens normally but fails each write for lack of space, just like a full
    // disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TraceWriter w;
    std::string error;
    ASSERT_TRUE(w.Open("/dev/full", &error)) << error;
    // The calls themselves report nothing; a failure on the way has to be remembered until Close.
    for (int i = 0; i < 5000; ++i) w.Complete(1, "phase", "phase", i, 1);
    EXPECT_FALSE(w.Close({}, &error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;

    // A file that cannot be created is reported by Open itself, and the same writer can be tried
    // again after a failed Close.
    EXPECT_FALSE(w.Open("/nonexistent-folder/trace.json", &error));
    EXPECT_NE(error.find("cannot write /nonexistent-folder/trace.json"), std::string::npos)
        << error;
}

}  // namespace
