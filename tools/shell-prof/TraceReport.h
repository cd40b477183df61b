#pragma once
// Reads a trace that `shell --profile` wrote (Chrome trace-event JSON: engine/core/TraceWriter.h)
// and sums it up without a browser: the phases of the main thread by self time (the span less
// the spans nested in it) and total time, the sampled script functions by self time (samples
// with the function at the top of the stack) and total time (samples with it anywhere in the
// stack), and a flame graph of the sampled stacks as SVG.
//
//   shellprof::Trace trace;
//   if (!shellprof::Load("frames.json", trace, &error)) ...
//   shellprof::Report report = shellprof::Summarise(trace);
//   std::cout << shellprof::Format(report, 10);
//   shellprof::WriteFlameGraph(trace, "frames.svg", &error);

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shellprof {

struct Span {
    std::string name, cat;
    int tid = 0;
    double ts = 0, dur = 0;  // microseconds
};

struct Trace {
    std::vector<Span> spans;                       // complete ("X") events
    std::vector<std::vector<std::string>> stacks;  // per sample, root first
    std::vector<double> weights;                   // per sample
    double sampleMs = 0;                           // what one unit of weight stands for
    size_t asyncSpans = 0;                         // "b" events
};

// False with the reason (not JSON, not a trace, a sample naming no stack frame).
bool Load(const std::string& path, Trace& out, std::string* error);
bool Parse(const std::string& json, Trace& out, std::string* error);

struct Entry {
    std::string name;
    double selfMs = 0, totalMs = 0;
    long count = 0;  // spans, or samples with it in the stack
};

struct Report {
    long frames = 0;
    double frameMsMean = 0, frameMsMax = 0, frameMsTotal = 0;
    std::vector<Entry> phases;     // by self time, largest first (ties by name)
    std::vector<Entry> functions;  // script functions, by self time (ties by name)
    std::vector<Entry> states;     // "(GC)", "(C)", "(JIT compiler)": the VM's own states
    long samples = 0;
    double sampleMs = 0;
    size_t asyncSpans = 0;
};

Report Summarise(const Trace& trace);
// The same entries by total time, largest first (ties by name).
std::vector<Entry> ByTotal(std::vector<Entry> entries);
// The report as text: the top `top` phases and functions by self time and by total time.
std::string Format(const Report& report, size_t top);

// Whether a stack frame's name is one of the VM states the sampler adds as a leaf.
bool IsVmState(const std::string& name);

// The sampled stacks as a flame graph (callers below their callees, widths by samples).
// False with the reason when the file cannot be written.
bool WriteFlameGraph(const Trace& trace, const std::string& path, std::string* error);
std::string FlameGraphSvg(const Trace& trace);

}  // namespace shellprof
