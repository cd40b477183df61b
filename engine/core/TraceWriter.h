#pragma once
// A trace file in the Chrome trace-event JSON format (the object form), as Perfetto and the
// browsers' tracing pages open it:
//
//   {"traceEvents":[ ...events... ],
//    "stackFrames":{"1":{"name":"main","category":"lua"},"2":{"name":"f","parent":"1",...}},
//    "samples":[{"tid":1,"ts":12.5,"name":"lua","sf":"2","weight":1}, ...],
//    "displayTimeUnit":"ms","otherData":{...}}
//
// Events stream to the file as they come (buffered), so a long run keeps little in memory; the
// stack frames and samples, which refer to each other, are written at Close. Times are
// nanoseconds since Open, written as microseconds with three decimals, so that a span's end
// (ts + dur) is exact in the file. Not thread-safe: the profiler serialises its calls.
//
//   engine::TraceWriter w;
//   w.Open("t.json", &error);
//   w.ThreadName(1, "main");
//   std::string args;
//   engine::TraceWriter::AddArg(args, "frame", 1);
//   w.Complete(1, "frame", "frame", start, end - start, args);
//   w.Close({{"note", "x"}});

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // False with the system's reason when the file cannot be made.
    bool Open(const std::string& path, std::string* error);
    bool open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // `args`: the members of the event's "args" object, as AddArg builds them ("" for none).
    void Complete(int tid, std::string_view name, std::string_view cat, int64_t ts, int64_t dur,
                  const std::string& args = {});
    void Instant(int tid, std::string_view name, std::string_view cat, int64_t ts);
    void AsyncBegin(std::string_view cat, std::string_view name, uint64_t id, int64_t ts,
                    const std::string& args = {});
    void AsyncEnd(std::string_view cat, std::string_view name, uint64_t id, int64_t ts,
                  const std::string& args = {});
    // A counter track named `name` with one series per member of `args`.
    void Counter(std::string_view name, int64_t ts, const std::string& args);
    void ThreadName(int tid, std::string_view name);
    void ProcessName(std::string_view name);

    // The stack frame `name` called from `parent` (0: a root), made once and then found again.
    int StackFrame(int parent, std::string_view name);
    void Sample(int tid, int64_t ts, int frame, int weight);

    // Writes the stack frames, samples and `otherData`, closes the file; false with the reason
    // when a write failed (a full disk) at any point.
    bool Close(const std::vector<std::pair<std::string, std::string>>& otherData,
               std::string* error);

    size_t events() const { return events_; }
    size_t samples() const { return samples_.size(); }

    static void AddArg(std::string& args, std::string_view key, long long value);
    static void AddArg(std::string& args, std::string_view key, std::string_view value);
    // A JSON string literal of `text` (quotes included); bytes that are not UTF-8 become U+FFFD.
    static void AppendString(std::string& out, std::string_view text);
    // Nanoseconds as microseconds with three decimals ("12.345").
    static void AppendMicros(std::string& out, int64_t ns);

private:
    void BeginEvent();
    // An event's opening up to its "ts" (`head`: the "ph" value and the members before "name"),
    // and its "args" and closing brace.
    void BeginSpan(const std::string& head, std::string_view name, std::string_view cat,
                   int64_t ts);
    void EndSpan(const std::string& args);
    void FlushIfLarge();
    bool WriteOut();
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buf_;
    bool failed_ = false;
    int writeErrno_ = 0;
    size_t events_ = 0;
    struct Frame {
        int parent;
        std::string name;
    };
    std::vector<Frame> frames_;  // id - 1
    std::map<std::pair<int, std::string>, int> frameIds_;
    struct SampleRec {
        int tid;
        int64_t ts;
        int frame;
        int weight;
    };
    std::vector<SampleRec> samples_;
};

}  // namespace engine
