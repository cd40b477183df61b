#pragma once
// Wall-clock timing of the frames a Player runs, real also when the frame clock is a fixed one
// (--fast): each frame's work (its steps, drawing included, without the wait for the next
// frame's deadline) and the interval since the previous frame started. One line per frame to a
// file when one is open ("frame,work_ms,interval_ms"); a summary with percentiles at the end.
//
//   engine::FrameStats stats;
//   stats.Open("frames.csv", &error);
//   player.frameStats = &stats;
//   ... player.Run(limits);
//   engine::Log::Info(stats.Summary());

#include <cstdio>
#include <string>
#include <vector>

namespace engine {

class FrameStats {
public:
    FrameStats() = default;
    ~FrameStats();
    FrameStats(const FrameStats&) = delete;
    FrameStats& operator=(const FrameStats&) = delete;

    // Writes the header line; false with the system's reason when the file cannot be made.
    [[nodiscard]] bool Open(const std::string& file, std::string* error);
    // Seconds; the first frame has no interval (negative).
    void Add(double work, double interval);
    size_t frames() const { return work_.size(); }

    // Nearest rank: the smallest sample with at least p percent of the samples at or below
    // it (p in 0..100); 0 without samples.
    static double Percentile(std::vector<double> samples, double p);
    // "frame stats: N frames; work ms p50 .. p90 .. p99 .. max .. mean ..; interval ms ...".
    std::string Summary() const;

private:
    std::vector<double> work_, interval_;  // milliseconds
    std::FILE* file_ = nullptr;
};

}  // namespace engine
