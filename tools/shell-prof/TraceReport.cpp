/*
 * Turns a JSON trace into spans and sampled stacks, those into self and total times, and the times
 * into text tables. Load reads the file and passes its text to Parse, which fills a Trace;
 * Summarise reduces that to a Report, and Format prints it. Span times come from how main-thread
 * spans nest, script times from where a name stands in each stack. Stacks and weights are parallel
 * arrays that must stay the same length. Nothing is shared between calls beyond the arguments, and
 * a null error pointer is accepted.
 */
#include "tools/shell-prof/TraceReport.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/Json.h"

namespace shellprof {

namespace {

// Summarise takes phases and frames from this thread alone; a span without a tid reads as 0 and is
// left out.
constexpr int kMainTid = 1;
// Slack for rounding when a span's end, ts + dur, is compared with the next one's start.
constexpr double kEpsilonUs = 1e-6;

std::string Str(const rapidjson::Value& v, const char* key) {
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

double Num(const rapidjson::Value& v, const char* key, double fallback = 0) {
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

// A stack frame id as the file writes it: a string, or a number.
std::string Id(const rapidjson::Value& v) {
    // Numbers become strings so that a sample's 7 finds the frame stored under the key "7". Other
    // types give an empty id, which ends a parent chain.
    if (v.IsString()) return v.GetString();
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    return {};
}

bool ByName(const Entry& a, const Entry& b) { return a.name < b.name; }

}  // namespace

bool IsVmState(const std::string& name) {
    return name == "(GC)" || name == "(C)" || name == "(JIT compiler)";
}

// If the file can't be opened, out is left as it was; once Parse runs, the old contents are gone.
bool Load(const std::string& path, Trace& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Clears out first, and a failure in the samples leaves it partly filled, so use it only after
// true. A trace without samples is still a success.
bool Parse(const std::string& json, Trace& out, std::string* error) {
    out = Trace{};
    rapidjson::Document doc;
    std::string why;
    if (!engine::json::Parse(doc, json, &why)) {
        if (error) *error = "not JSON: " + why;
        return false;
    }
    // The object form, or the bare array of events.
    const rapidjson::Value* events = nullptr;
    if (doc.IsArray()) {
        events = &doc;
    } else if (doc.IsObject() && doc.HasMember("traceEvents") && doc["traceEvents"].IsArray()) {
        events = &doc["traceEvents"];
    } else {
        if (error) *error = "not a trace: no \"traceEvents\" array";
        return false;
    }
    for (const auto& e : events->GetArray()) {
        if (!e.IsObject()) continue;
        std::string ph = Str(e, "ph");
        if (ph == "X") {
            Span s;
            s.name = Str(e, "name");
            s.cat = Str(e, "cat");
            s.tid = static_cast<int>(Num(e, "tid"));
            s.ts = Num(e, "ts");
            // A negative duration becomes 0, so no span ends before it starts.
            s.dur = std::max(0.0, Num(e, "dur"));
            out.spans.push_back(std::move(s));
        } else if (ph == "b") {
            // Only the begin event counts; counting ends too would double the figure.
            ++out.asyncSpans;
        }
    }
    // A bare array has no room for frames or samples, so the stacks stay empty.
    if (!doc.IsObject()) return true;
    // Read through a const view: comparing RapidJSON's non-const member iterators is ambiguous
    // in C++20.
    const rapidjson::Value& root = doc;
    // Stack frames: id -> (name, parent id).
    std::unordered_map<std::string, std::pair<std::string, std::string>> frames;
    if (auto it = root.FindMember("stackFrames"); it != root.MemberEnd() && it->value.IsObject())
        for (const auto& f : it->value.GetObject()) {
            if (!f.value.IsObject()) continue;
            std::string parent;
            if (auto p = f.value.FindMember("parent"); p != f.value.MemberEnd())
                parent = Id(p->value);
            // A frame without a parent gets an empty parent id, marking it as a root.
            frames[f.name.GetString()] = {Str(f.value, "name"), parent};
        }
    if (auto it = root.FindMember("samples"); it != root.MemberEnd() && it->value.IsArray())
        for (const auto& s : it->value.GetArray()) {
            if (!s.IsObject() || !s.HasMember("sf")) continue;
            std::vector<std::string> stack;
            std::string id = Id(s["sf"]);
            // A parent chain longer than the frames are many would be a loop in the file.
            for (size_t guard = 0; !id.empty() && guard <= frames.size(); ++guard) {
                auto f = frames.find(id);
                if (f == frames.end()) {
                    if (error)
                        *error = "a sample names stack frame " + id + ", which is not listed";
                    return false;
                }
                stack.push_back(f->second.first);
                id = f->second.second;
            }
            // With n frames, a chain without a loop is used up within n steps and the walk allows
            // n + 1, so an id still left proves a loop. One frame that is its own parent shows it
            // after two steps.
            if (!id.empty()) {
                if (error) *error = "the stack frames' parents go round in a loop";
                return false;
            }
            // The walk went from leaf to root; the consumers expect the root first.
            std::reverse(stack.begin(), stack.end());
            out.stacks.push_back(std::move(stack));
            out.weights.push_back(Num(s, "weight", 1));
        }
    // The interval is read as a string. If it is missing or not numeric, sampleMs stays 0, which
    // the consumers replace with 1 ms.
    if (auto it = root.FindMember("otherData"); it != root.MemberEnd() && it->value.IsObject()) {
        std::string ms = Str(it->value, "lua_sample_ms");
        if (!ms.empty()) out.sampleMs = std::atof(ms.c_str());
    }
    return true;
}

Report Summarise(const Trace& trace) {
    Report r;
    r.asyncSpans = trace.asyncSpans;
    // The main thread's spans, outer before inner: a parent starts no later and lasts longer.
    std::vector<const Span*> main;
    for (const Span& s : trace.spans)
        if (s.tid == kMainTid && (s.cat == "phase" || s.cat == "frame")) main.push_back(&s);
    std::stable_sort(main.begin(), main.end(), [](const Span* a, const Span* b) {
        return a->ts != b->ts ? a->ts < b->ts : a->dur > b->dur;
    });
    // Time of direct children only, in microseconds; a grandchild's time already lies within its
    // parent's.
    std::vector<double> children(main.size(), 0);
    std::map<std::string, Entry> phases;
    std::vector<size_t> open;                      // indices into main
    std::unordered_map<std::string, int> onStack;  // names open, for totals of nested repeats
    auto pop = [&] {
        --onStack[main[open.back()]->name];
        open.pop_back();
    };
    for (size_t i = 0; i < main.size(); ++i) {
        const Span& s = *main[i];
        // Closes the spans that ended by the time this one starts, so the innermost one left open
        // is its parent. Without the slack, a neighbour starting just as another ends could pass
        // for its child.
        while (!open.empty()) {
            const Span& top = *main[open.back()];
            if (s.ts + kEpsilonUs >= top.ts + top.dur) pop();
            else break;
        }
        // Frame 0-100 holding A 10-60 holding B 20-30: the frame is charged 50 and A 10, so A's
        // self time is 40.
        if (!open.empty()) children[open.back()] += s.dur;
        if (s.cat == "frame") {
            ++r.frames;
            r.frameMsTotal += s.dur / 1000;
            r.frameMsMax = std::max(r.frameMsMax, s.dur / 1000);
        } else {
            Entry& e = phases[s.name];
            e.name = s.name;
            ++e.count;
            // A phase nested in one of the same name adds to the count but not to the total, as
            // the outer span already covers its time.
            if (onStack[s.name] == 0) e.totalMs += s.dur / 1000;
        }
        ++onStack[s.name];
        open.push_back(i);
    }
    // Has to wait for the loop above, since a span's children are all known only at its end.
    // Overlapping spans can charge more than the duration, hence the floor of 0.
    for (size_t i = 0; i < main.size(); ++i)
        if (main[i]->cat == "phase")
            phases[main[i]->name].selfMs += std::max(0.0, main[i]->dur - children[i]) / 1000;
    if (r.frames > 0) r.frameMsMean = r.frameMsTotal / static_cast<double>(r.frames);

    r.sampleMs = trace.sampleMs > 0 ? trace.sampleMs : 1;
    std::map<std::string, Entry> functions, states;
    for (size_t i = 0; i < trace.stacks.size(); ++i) {
        const auto& stack = trace.stacks[i];
        if (stack.empty()) continue;
        double ms = trace.weights[i] * r.sampleMs;
        r.samples += static_cast<long>(trace.weights[i]);
        // Names already met in this stack, so recursion counts once: A>B>A adds a single sample to
        // A's total.
        std::vector<std::string> seen;
        for (const std::string& name : stack) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            Entry& e = IsVmState(name) ? states[name] : functions[name];
            e.name = name;
            e.totalMs += ms;
            e.count += static_cast<long>(trace.weights[i]);
        }
        // Self time goes to the leaf alone. When that is a VM state, the function beneath it gains
        // total time but no self time.
        const std::string& leaf = stack.back();
        (IsVmState(leaf) ? states[leaf] : functions[leaf]).selfMs += ms;
    }
    // Flattens a map into a list, largest self time first. Must run after the sums are final, as
    // it copies the entries.
    auto bySelf = [](std::map<std::string, Entry>& m) {
        std::vector<Entry> v;
        for (auto& [name, e] : m) v.push_back(e);
        std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
            return a.selfMs != b.selfMs ? a.selfMs > b.selfMs : ByName(a, b);
        });
        return v;
    };
    r.phases = bySelf(phases);
    r.functions = bySelf(functions);
    r.states = bySelf(states);
    return r;
}

// Works on its own copy, so the report's order by self time is untouched.
std::vector<Entry> ByTotal(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.totalMs != b.totalMs ? a.totalMs > b.totalMs : ByName(a, b);
    });
    return entries;
}

namespace {
// whole is the time in milliseconds that counts as 100%; when it is 0 the percentages print as 0
// instead of dividing by it.
void Table(std::string& out, const std::vector<Entry>& entries, size_t top, double whole,
           const char* countName) {
    char line[512];
    std::snprintf(line, sizeof line, "  %10s %7s %10s %7s %8s  %s\n", "self ms", "self%",
                  "total ms", "total%", countName, "name");
    out += line;
    for (size_t i = 0; i < entries.size() && i < top; ++i) {
        const Entry& e = entries[i];
        double sp = whole > 0 ? 100 * e.selfMs / whole : 0;
        double tp = whole > 0 ? 100 * e.totalMs / whole : 0;
        std::snprintf(line, sizeof line, "  %10.3f %6.1f%% %10.3f %6.1f%% %8ld  %s\n", e.selfMs, sp,
                      e.totalMs, tp, e.count, e.name.c_str());
        out += line;
    }
}
}  // namespace

std::string Format(const Report& r, size_t top) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%ld frames: work %.3f ms in all, mean %.3f ms, max %.3f ms; %zu async spans\n",
                  r.frames, r.frameMsTotal, r.frameMsMean, r.frameMsMax, r.asyncSpans);
    out += line;
    // Without frames, the phases' self times make up the whole. Totals would not do, since nested
    // phases repeat their parents' time.
    double phaseWhole = r.frameMsTotal;
    if (phaseWhole <= 0)
        for (const Entry& e : r.phases) phaseWhole += e.selfMs;
    out += "\nphases by self time (% of the frames' work):\n";
    Table(out, r.phases, top, phaseWhole, "spans");
    out += "\nphases by total time:\n";
    Table(out, ByTotal(r.phases), top, phaseWhole, "spans");
    double sampled = static_cast<double>(r.samples) * r.sampleMs;
    std::snprintf(line, sizeof line,
                  "\nscript functions by self time (%ld samples of %.3f ms, %.3f ms sampled):\n",
                  r.samples, r.sampleMs, sampled);
    out += line;
    // Returns before the tables of functions and VM states, which would have nothing to show.
    if (r.samples == 0) {
        out += "  no script samples (no script ran in the frames traced)\n";
        return out;
    }
    Table(out, r.functions, top, sampled, "samples");
    out += "\nscript functions by total time:\n";
    Table(out, ByTotal(r.functions), top, sampled, "samples");
    if (!r.states.empty()) {
        out += "\nthe VM's own states (garbage collector, C code the scripts called, compiler):\n";
        Table(out, r.states, top, sampled, "samples");
    }
    return out;
}

}  // namespace shellprof
