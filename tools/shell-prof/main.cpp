// shell-prof TRACE [--top N] [--flame FILE.svg]: what a `shell --profile` trace says, without a
// browser (tools/shell-prof/TraceReport.h).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "tools/shell-prof/TraceReport.h"

// Loads, summarises, prints, then draws. Exits with 1 when the trace can't be loaded or the graph
// can't be written, with the reason on stderr.
int main(int argc, char** argv) {
    CLI::App app{"shell-prof: the top phases and script functions of a shell --profile trace"};
    std::string trace, flame;
    size_t top = 10;
    app.add_option("trace", trace, "the trace file (shell --profile FILE)")->required();
    app.add_option("--top", top, "how many phases and functions each table lists")
        ->check(CLI::Range(1, 1000));
    app.add_option("--flame", flame,
                   "FILE.svg: a flame graph of the sampled script stacks (default: the trace's "
                   "name with .svg)");
    // Returns from main by itself on bad arguments or --help, with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);
    shellprof::Trace t;
    std::string error;
    if (!shellprof::Load(trace, t, &error)) {
        std::fprintf(stderr, "shell-prof: %s\n", error.c_str());
        return 1;
    }
    shellprof::Report report = shellprof::Summarise(t);
    // Printed before the graph is written, so a failed write still leaves the report on stdout.
    std::cout << trace << ": " << shellprof::Format(report, top);
    if (flame.empty()) {
        flame = trace;
        // Only a name longer than the suffix loses it: frames.json gives frames.svg, while
        // trace.txt gives trace.txt.svg.
        if (flame.size() > 5 && flame.compare(flame.size() - 5, 5, ".json") == 0)
            flame.resize(flame.size() - 5);
        flame += ".svg";
    }
    if (!shellprof::WriteFlameGraph(t, flame, &error)) {
        std::fprintf(stderr, "shell-prof: %s\n", error.c_str());
        return 1;
    }
    std::cout << "\nflame graph of " << report.samples << " samples: " << flame << "\n";
    return 0;
}
