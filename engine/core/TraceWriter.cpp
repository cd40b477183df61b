/*
 * Builds the trace as JSON text in a buffer and writes it to the file in large pieces. Open starts
 * the event array, each event call appends one object to it, and Close ends the array, adds the
 * collected stack frames and samples and finishes the document, so the file is complete only after
 * Close. Event calls do nothing while no file is open. A failed write does not interrupt the
 * caller: it is remembered, and Close reports it.
 */
#include "engine/core/TraceWriter.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "engine/core/Utf8.h"

namespace engine {

namespace {
// The buffer goes to the file once it passes this; events are small, so this bounds memory.
constexpr size_t kFlushBytes = 256 * 1024;

// 255 gives "0xff". The ids are written as strings because many JSON readers hold numbers as
// doubles, which are not exact above 2^53.
std::string HexId(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, id);
    return text;
}
}  // namespace

// Only closes the file; buffered text and the end of the JSON are written by Close.
TraceWriter::~TraceWriter() {
    if (file_) std::fclose(file_);
}

bool TraceWriter::Open(const std::string& path, std::string* error) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    // Everything from an earlier trace is reset here, so frame ids obtained before this Open no
    // longer apply.
    buf_ = "{\"traceEvents\":[";
    failed_ = false;
    events_ = 0;
    frames_.clear();
    frameIds_.clear();
    samples_.clear();
    return true;
}

void TraceWriter::AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else if (size_t n = Utf8SequenceLength(text, i)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
}

// Integer arithmetic keeps every digit: 12345 gives "12.345" and -1500 gives "-1.500". The sign is
// printed separately because -500 / 1000 is 0 and would lose it.
void TraceWriter::AppendMicros(std::string& out, int64_t ns) {
    char num[32];
    int64_t a = ns < 0 ? -ns : ns;
    std::snprintf(num, sizeof num, "%s%" PRId64 ".%03" PRId64, ns < 0 ? "-" : "", a / 1000,
                  a % 1000);
    out += num;
}

// Builds the members without the outer braces, which the event methods add: "frame" and 1 give
// "frame":1, and a further call puts a comma first.
void TraceWriter::AddArg(std::string& args, std::string_view key, long long value) {
    if (!args.empty()) args += ',';
    AppendString(args, key);
    args += ':';
    args += std::to_string(value);
}

void TraceWriter::AddArg(std::string& args, std::string_view key, std::string_view value) {
    if (!args.empty()) args += ',';
    AppendString(args, key);
    args += ':';
    AppendString(args, value);
}

// The separator goes before an event, so the array never ends in a comma. Each call must be
// followed by exactly one complete object.
void TraceWriter::BeginEvent() {
    if (events_++ > 0) buf_ += ",\n";
    else buf_ += '\n';
}

void TraceWriter::FlushIfLarge() {
    if (buf_.size() >= kFlushBytes) WriteOut();
}

// Empties the buffer even after a failure, so memory stays bounded on a full disk. Only the first
// error number is kept, and the result stays false from then on.
bool TraceWriter::WriteOut() {
    if (!file_) return false;
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size() &&
        !failed_) {
        failed_ = true;
        writeErrno_ = errno;
    }
    buf_.clear();
    return !failed_;
}

// `head` is inserted as it stands and must be valid JSON with its own quotes: "X","pid":1,"tid":3
// opens the event as {"ph":"X","pid":1,"tid":3,"name":. The object stays open until EndSpan.
void TraceWriter::BeginSpan(const std::string& head, std::string_view name, std::string_view cat,
                            int64_t ts) {
    BeginEvent();
    buf_ += "{\"ph\":" + head + ",\"name\":";
    AppendString(buf_, name);
    buf_ += ",\"cat\":";
    AppendString(buf_, cat);
    buf_ += ",\"ts\":";
    AppendMicros(buf_, ts);
}

void TraceWriter::EndSpan(const std::string& args) {
    if (!args.empty()) buf_ += ",\"args\":{" + args + "}";
    buf_ += '}';
    FlushIfLarge();
}

void TraceWriter::Complete(int tid, std::string_view name, std::string_view cat, int64_t ts,
                           int64_t dur, const std::string& args) {
    if (!file_) return;
    BeginSpan("\"X\",\"pid\":1,\"tid\":" + std::to_string(tid), name, cat, ts);
    // The duration has to come between BeginSpan and EndSpan, while the object is still open.
    buf_ += ",\"dur\":";
    AppendMicros(buf_, dur);
    EndSpan(args);
}

void TraceWriter::Instant(int tid, std::string_view name, std::string_view cat, int64_t ts) {
    if (!file_) return;
    // The "s":"t" member gives the mark thread scope, so viewers draw it on that thread's track
    // only.
    BeginSpan("\"i\",\"s\":\"t\",\"pid\":1,\"tid\":" + std::to_string(tid), name, cat, ts);
    EndSpan({});
}

// Viewers pair this with the AsyncEnd of the same category, name and id, so both calls must pass
// equal values.
void TraceWriter::AsyncBegin(std::string_view cat, std::string_view name, uint64_t id, int64_t ts,
                             const std::string& args) {
    if (!file_) return;
    BeginSpan("\"b\",\"pid\":1,\"tid\":1,\"id\":\"" + HexId(id) + "\"", name, cat, ts);
    EndSpan(args);
}

void TraceWriter::AsyncEnd(std::string_view cat, std::string_view name, uint64_t id, int64_t ts,
                           const std::string& args) {
    if (!file_) return;
    BeginSpan("\"e\",\"pid\":1,\"tid\":1,\"id\":\"" + HexId(id) + "\"", name, cat, ts);
    EndSpan(args);
}

void TraceWriter::Counter(std::string_view name, int64_t ts, const std::string& args) {
    if (!file_) return;
    BeginEvent();
    buf_ += "{\"ph\":\"C\",\"pid\":1,\"tid\":1,\"name\":";
    AppendString(buf_, name);
    buf_ += ",\"ts\":";
    AppendMicros(buf_, ts);
    buf_ += ",\"args\":{" + args + "}}";
    FlushIfLarge();
}

// A metadata event without a time. It stays in the buffer until a later event or Close writes it
// out.
void TraceWriter::ThreadName(int tid, std::string_view name) {
    if (!file_) return;
    BeginEvent();
    buf_ += "{\"ph\":\"M\",\"pid\":1,\"tid\":" + std::to_string(tid) +
            ",\"name\":\"thread_name\",\"args\":{\"name\":";
    AppendString(buf_, name);
    buf_ += "}}";
}

void TraceWriter::ProcessName(std::string_view name) {
    if (!file_) return;
    BeginEvent();
    buf_ += "{\"ph\":\"M\",\"pid\":1,\"name\":\"process_name\",\"args\":{\"name\":";
    AppendString(buf_, name);
    buf_ += "}}";
}

// Ids start at 1, which leaves 0 for "no parent". ("main", parent 0) gives 1, ("f", parent 1)
// gives 2, and asking for that pair again returns 2; "f" under another parent gets its own id.
int TraceWriter::StackFrame(int parent, std::string_view name) {
    auto key = std::make_pair(parent, std::string(name));
    auto it = frameIds_.find(key);
    if (it != frameIds_.end()) return it->second;
    frames_.push_back({parent, key.second});
    int id = static_cast<int>(frames_.size());
    frameIds_.emplace(std::move(key), id);
    return id;
}

void TraceWriter::Sample(int tid, int64_t ts, int frame, int weight) {
    // A sample without a stack frame is dropped.
    if (!file_ || frame <= 0) return;
    samples_.push_back({tid, ts, frame, weight});
}

bool TraceWriter::Close(const std::vector<std::pair<std::string, std::string>>& otherData,
                        std::string* error) {
    // Closing a writer that is not open counts as success.
    if (!file_) return true;
    buf_ += "\n],\n\"stackFrames\":{";
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (i > 0) buf_ += ',';
        // The key is the index plus one, matching the ids StackFrame handed out, and a root gets
        // no "parent" member.
        buf_ += "\n\"" + std::to_string(i + 1) + "\":{\"name\":";
        AppendString(buf_, frames_[i].name);
        buf_ += ",\"category\":\"lua\"";
        if (frames_[i].parent > 0)
            buf_ += ",\"parent\":\"" + std::to_string(frames_[i].parent) + "\"";
        buf_ += '}';
        FlushIfLarge();
    }
    buf_ += "},\n\"samples\":[";
    for (size_t i = 0; i < samples_.size(); ++i) {
        const SampleRec& s = samples_[i];
        buf_ += i > 0 ? ",\n" : "\n";
        buf_ += "{\"cpu\":0,\"tid\":" + std::to_string(s.tid) + ",\"ts\":";
        AppendMicros(buf_, s.ts);
        buf_ += ",\"name\":\"lua\",\"sf\":\"" + std::to_string(s.frame) +
                "\",\"weight\":" + std::to_string(s.weight) + "}";
        FlushIfLarge();
    }
    buf_ += "],\n\"displayTimeUnit\":\"ms\",\"otherData\":{";
    for (size_t i = 0; i < otherData.size(); ++i) {
        if (i > 0) buf_ += ',';
        AppendString(buf_, otherData[i].first);
        buf_ += ':';
        AppendString(buf_, otherData[i].second);
    }
    buf_ += "}}\n";
    bool ok = WriteOut();
    // fclose writes out what the C library still holds, so it can fail even when every fwrite
    // succeeded. An earlier error takes precedence over this one.
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        writeErrno_ = errno;
    }
    // The stream is gone even if fclose failed; the null keeps the destructor from closing it
    // again.
    file_ = nullptr;
    if (!ok && error) *error = "cannot write " + path_ + ": " + std::strerror(writeErrno_);
    return ok;
}

}  // namespace engine
