/*
 * Turns a JSON script into a list of rules and answers native calls from that list. LoadScript
 * reads the file and ParseScript runs a streaming JSON reader over it, with one helper counting
 * lines for error messages and another checking shape and filling rules as tokens arrive.
 * Afterwards call logs the masked arguments, starts a delayed message for each matching rule that
 * sends one, and returns or throws what the first answering rule holds. The parse functions touch
 * no object state, so their rules must be handed in through the options at construction.
 */
#include "engine/native/DesktopActivity.h"

#include <fstream>
#include <sstream>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/files/Files.h"
#include "engine/task/Task.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Platform};
}  // namespace

namespace engine::native {

namespace {

// A string stream that knows the line it is on, so that every error can name it.
struct LineStream {
    using Ch = char;
    // Keeps a reference, so the text must outlive the stream.
    explicit LineStream(const std::string& s) : s_(s) {}
    // A zero character is how RapidJSON recognises the end of its input.
    Ch Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    Ch Take() {
        if (pos_ >= s_.size()) return '\0';
        Ch c = s_[pos_++];
        if (c == '\n') ++line_;
        return c;
    }
    size_t Tell() const { return pos_; }
    // The four write functions complete RapidJSON's stream interface; only in-situ parsing writes
    // through them, and ParseScript does not use it.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }
    size_t line() const { return line_; }

private:
    const std::string& s_;
    size_t pos_ = 0;
    size_t line_ = 1;
};

// Builds rules from the top-level array of flat objects; any other shape is an error.
struct RuleReader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RuleReader> {
    std::vector<DesktopActivity::Rule>& rules;
    std::string problem;
    // 0 outside everything, 1 inside the array, 2 inside a rule. Fields are accepted only at 2.
    int depth = 0;
    std::string key;
    explicit RuleReader(std::vector<DesktopActivity::Rule>& r) : rules(r) {}

    // Returning false from a handler stops the reader, and a non-empty problem tells ParseScript
    // that the shape was wrong rather than the syntax.
    bool Fail(std::string what) {
        problem = std::move(what);
        return false;
    }
    // The base handler routes every token type not overridden here to this function, so null,
    // booleans and fractional numbers are refused.
    bool Default() {
        return Fail("unexpected value" + (key.empty() ? "" : " for \"" + key + "\""));
    }
    bool StartArray() {
        if (depth != 0) return Fail("nested arrays are not allowed");
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        return true;
    }
    bool StartObject() {
        if (depth != 1)
            return Fail(depth == 0 ? "the file must hold an array of rules"
                                   : "nested objects are not allowed");
        ++depth;
        rules.emplace_back();
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key.assign(s, n);
        static const char* kKnown[] = {"on", "frames", "object", "send", "text", "result", "error"};
        for (const char* k : kKnown)
            if (key == k) return true;
        return Fail("unknown field \"" + key + "\"");
    }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        // Checked at the closing brace because the fields of a rule may come in any order.
        if (rules.back().on.empty()) return Fail("a rule needs a non-empty \"on\"");
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (depth != 2) return Default();
        std::string v(s, n);
        auto& r = rules.back();
        if (key == "on") r.on = v;
        else if (key == "object") r.object = v;
        else if (key == "send") r.send = v;
        else if (key == "text") r.text = v;
        else if (key == "result") r.result = v;
        else if (key == "error") r.error = v;
        else return Fail("\"" + key + "\" must be a number");
        return true;
    }
    // All integer callbacks meet here. RapidJSON reports 2.0 as a double, so that ends in Default
    // instead.
    bool Frames(int64_t v) {
        if (depth != 2 || key != "frames") return Default();
        if (v < 1) return Fail("\"frames\" must be at least 1");
        rules.back().frames = static_cast<long>(v);
        return true;
    }
    bool Int(int v) { return Frames(v); }
    bool Uint(unsigned v) { return Frames(v); }
    bool Int64(int64_t v) { return Frames(v); }
    // A number beyond the int64_t range turns negative in the cast, and the lower bound in Frames
    // then refuses it.
    bool Uint64(uint64_t v) { return Frames(static_cast<int64_t>(v)); }
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The strings are taken by value because the coroutine outlives the call that starts it. The scene
// is looked up after the wait, so the message goes to whichever is current then, or nowhere if
// there is none.
Task Deliver(long frames, std::string object, std::string method, std::string text) {
    for (long i = 0; i < frames; ++i) co_await NextFrame{};
    // The scene warns itself when nobody receives the message.
    if (Scene* scene = Scene::Current()) scene->SendMessage(object, method, text);
}

}  // namespace

bool DesktopActivity::ParseScript(const std::string& text, const std::string& name,
                                  std::vector<Rule>& rules, std::string& error) {
    // Filled separately so that a failed parse leaves the caller's rules untouched; success
    // replaces them rather than appending.
    std::vector<Rule> parsed;
    RuleReader handler(parsed);
    LineStream stream(text);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse(stream, handler);
    if (!ok) {
        std::ostringstream os;
        os << name << ":" << stream.line() << ": ";
        if (!handler.problem.empty()) {
            os << handler.problem;
        } else {
            // Finds the newline before the error to get a column counted from 1. In "[\n  x" the x
            // is at offset 4 and the newline at 1, giving column 3; on the first line it is the
            // offset plus 1.
            size_t lineStart = text.rfind('\n', ok.Offset() ? ok.Offset() - 1 : 0);
            size_t column =
                lineStart == std::string::npos ? ok.Offset() + 1 : ok.Offset() - lineStart;
            os << "column " << column << ": " << rapidjson::GetParseError_En(ok.Code());
        }
        error = os.str();
        return false;
    }
    rules = std::move(parsed);
    return true;
}

bool DesktopActivity::LoadScript(const std::string& path, std::vector<Rule>& rules,
                                 std::string& error) {
    auto text = engine::io::ReadText(path);
    if (!text) {
        error = path + ": cannot read the native script";
        return false;
    }
    return ParseScript(*text, path, rules, error);
}

std::string DesktopActivity::Describe(const std::string& method,
                                      const std::vector<std::string>& args) const {
    std::string line = "native call " + method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ", ";
        // One secret anywhere inside an argument hides the whole argument. Empty secrets are
        // skipped because an empty string is found in every text and would mask everything.
        bool secret = false;
        for (auto& s : options_.secrets)
            if (!s.empty() && args[i].find(s) != std::string::npos) secret = true;
        line += secret ? "(secret)" : Quote(args[i]);
    }
    return line + ")";
}

std::optional<std::string> DesktopActivity::call(const std::string& method,
                                                 const std::vector<std::string>& args) {
    kLog.Info(Describe(method, args));
    std::optional<std::string> result;
    std::optional<std::string> error;
    bool answered = false;
    for (const Rule& r : options_.rules) {
        if (r.on != method) continue;
        // Messages are started before any error is thrown, so a failing call still delivers them.
        if (!r.send.empty()) {
            if (Scene* scene = Scene::Current())
                scene->tasks().Start(Deliver(r.frames, r.object, r.send, r.text), nullptr,
                                     "native:" + r.send);
        }
        // Only the first matching rule with a result or error answers; later ones can still send.
        // If it holds both, the error wins.
        if (!answered && (r.result || r.error)) {
            answered = true;
            result = r.result;
            error = r.error;
        }
    }
    if (error) throw NativeError(method + ": " + *error);
    // A rule that only sends does not count as an answer, so the configured identifier is still
    // returned.
    if (!answered && method == "getDeviceID") return options_.deviceId;
    return result;
}

}  // namespace engine::native
