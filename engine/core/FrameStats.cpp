/*
 * Collects frame times in milliseconds and turns them into a one-line summary. Add keeps the
 * samples in memory whether or not a file is open; an open file also gets a CSV row per frame.
 * Percentiles are taken from sorted copies, so the samples stay in frame order and a summary can
 * be made in mid-run.
 */
#include "engine/core/FrameStats.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

namespace engine {

FrameStats::~FrameStats() {
    if (file_) std::fclose(file_);
}

bool FrameStats::Open(const std::string& file, std::string* error) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(file.c_str(), "w");
    if (!file_) {
        if (error) *error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    std::fputs("frame,work_ms,interval_ms\n", file_);
    return true;
}

void FrameStats::Add(double work, double interval) {
    work_.push_back(work * 1000);
    // A negative interval is left out here and leaves the row's last column empty, so interval_
    // can be shorter than work_.
    if (interval >= 0) interval_.push_back(interval * 1000);
    if (!file_) return;
    if (interval >= 0)
        std::fprintf(file_, "%zu,%.3f,%.3f\n", work_.size(), work * 1000, interval * 1000);
    else std::fprintf(file_, "%zu,%.3f,\n", work_.size(), work * 1000);
}

double FrameStats::Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // With 10 samples, p 99 gives rank 10 and index 9, the largest; p 0 gives rank 0, which takes
    // index 0.
    double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100 * static_cast<double>(samples.size()));
    size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

namespace {
std::string Describe(const char* what, const std::vector<double>& ms) {
    // Without samples the mean would divide by zero and there would be no maximum to read.
    if (ms.empty()) return std::string(what) + " ms none";
    double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    char line[192];
    std::snprintf(line, sizeof line, "%s ms p50 %.2f p90 %.2f p99 %.2f max %.2f mean %.2f", what,
                  FrameStats::Percentile(ms, 50), FrameStats::Percentile(ms, 90),
                  FrameStats::Percentile(ms, 99), *std::max_element(ms.begin(), ms.end()), mean);
    return line;
}
}  // namespace

std::string FrameStats::Summary() const {
    if (file_) std::fflush(file_);
    return "frame stats: " + std::to_string(work_.size()) + " frames; " + Describe("work", work_) +
           "; " + Describe("interval", interval_);
}

}  // namespace engine
