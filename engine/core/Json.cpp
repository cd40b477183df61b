/*
 * Feeds RapidJSON's reader events through a depth counter into a document. Parse takes the depth
 * limit once at its start, so a change made meanwhile affects only later calls. A failure of
 * either kind, bad syntax or excess depth, ends the reader early and leaves the document null.
 */
#include "engine/core/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace engine::json {

namespace {

// Relaxed access is enough, since the limit is a lone number that orders no other data.
std::atomic<int> gMaxDepth{kDefaultMaxDepth};

// Forwards every event to the document and counts open arrays and objects.
struct DepthLimited {
    rapidjson::Document& doc;
    int max;
    int depth = 0;
    bool tooDeep = false;

    // Returning false makes the reader stop at once, and tooDeep lets Parse tell this from a
    // syntax error. With max 2, the third "[" of "[[[" raises depth to 3 and is refused.
    bool Open() {
        if (++depth <= max) return true;
        tooDeep = true;
        return false;
    }
    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
        return doc.RawNumber(s, n, copy);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    // Open comes first so that a refused container never reaches the document.
    bool StartObject() { return Open() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return Open() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
};

}  // namespace

// The floor of 1 keeps a top-level array or object acceptable.
void SetMaxDepth(int depth) { gMaxDepth.store(depth < 1 ? 1 : depth, std::memory_order_relaxed); }
int MaxDepth() { return gMaxDepth.load(std::memory_order_relaxed); }

bool Parse(rapidjson::Document& doc, std::string_view text, std::string* error) {
    rapidjson::MemoryStream ms(text.data(), text.size());
    // This wrapper skips a leading UTF-8 byte order mark. The memory stream below it is bounded by
    // length, so text needs no terminating null.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(ms);
    DepthLimited limited{doc, MaxDepth()};
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document&) {
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, limited);
        return !result.IsError();
    };
    // Populate takes over the new root only if generate returns true; otherwise the document's
    // earlier value would remain, which is why it is set to null below.
    doc.Populate(generate);
    if (!result.IsError()) return true;
    doc.SetNull();
    if (error) {
        *error = "offset " + std::to_string(result.Offset()) + ": " +
                 (limited.tooDeep ? "nested deeper than " + std::to_string(limited.max) + " levels"
                                  : std::string(rapidjson::GetParseError_En(result.Code())));
    }
    return false;
}

}  // namespace engine::json
