// Frame statistics: nearest-rank percentiles, the per-frame file, and the player's readings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FrameStats.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"

using engine::FrameStats;

namespace {

// Checks how frame times become percentiles, a CSV file and a one-line summary. Samples go in as
// seconds through Add and come out as milliseconds. The last test lets a Player feed the
// statistics, where just the frame count and the shape of the text can be predicted.
TEST(FrameStatsTest, PercentilesTakeTheNearestRank) {
    std::vector<double> ten{10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    // The rank is p percent of the count, rounded up and at least 1. For ten samples p 11 gives
    // 1.1, so rank 2; for {3, 1} p 51 gives 1.02, so the larger value. No samples give 0.
    struct Case {
        std::vector<double> samples;
        double p, expected;
    } cases[] = {
        {ten, 50, 5}, {ten, 90, 9}, {ten, 99, 10}, {ten, 100, 10},  {ten, 0, 1},     {ten, 10, 1},
        {ten, 11, 2}, {{4}, 50, 4}, {{}, 50, 0},   {{3, 1}, 50, 1}, {{3, 1}, 51, 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FrameStats::Percentile(c.samples, c.p), c.expected)
            << "p" << c.p << " of " << c.samples.size();
}

TEST(FrameStatsTest, TheFileHasALinePerFrameAndTheSummaryThePercentiles) {
    // The process id keeps test runs side by side from sharing a file.
    std::string file = ::testing::TempDir() + "frame-stats-" + std::to_string(::getpid()) + ".csv";
    {
        FrameStats stats;
        std::string error;
        ASSERT_TRUE(stats.Open(file, &error)) << error;
        // A negative interval means there is none: its cell stays blank and the interval figures
        // cover two frames, with mean (16.6 + 17.0) / 2 = 16.80.
        stats.Add(0.002, -1);
        stats.Add(0.004, 0.0166);
        stats.Add(0.001, 0.0170);
        EXPECT_EQ(stats.Summary(),
                  "frame stats: 3 frames; work ms p50 2.00 p90 4.00 p99 4.00 max 4.00 mean 2.33; "
                  "interval ms p50 16.60 p90 17.00 p99 17.00 max 17.00 mean 16.80");
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "frame,work_ms,interval_ms\n1,2.000,\n2,4.000,16.600\n3,1.000,17.000\n");
    std::filesystem::remove(file);
    FrameStats none;
    std::string error;
    EXPECT_FALSE(none.Open("/nonexistent-folder/x.csv", &error));
    EXPECT_NE(error.find("/nonexistent-folder/x.csv"), std::string::npos) << error;
    EXPECT_EQ(none.Summary(), "frame stats: 0 frames; work ms none; interval ms none");
}

// On the fixed clock the frames take no frame-clock time, but their wall-clock work is real.
TEST(FrameStatsTest, ThePlayerReportsEveryFrameItRuns) {
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    FrameStats stats;
    player.frameStats = &stats;
    player.RunFrames(5);
    EXPECT_EQ(stats.frames(), 5u);
    std::string summary = stats.Summary();
    // Work times vary from run to run, so just the start of the line is compared.
    EXPECT_EQ(summary.rfind("frame stats: 5 frames; work ms p50 ", 0), 0u) << summary;
    EXPECT_EQ(summary.find("interval ms none"), std::string::npos) << summary;
}

}  // namespace
