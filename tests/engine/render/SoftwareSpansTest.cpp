#include <gtest/gtest.h>

#include "engine/render/SoftwareSpans.h"
#include "tests/engine/render/SpanPathCheck.h"

using namespace engine::spans;

TEST(SoftwareSpans, EveryPathPaintsTheScalarBytes) {
    const std::vector<Path>& paths = AvailablePaths();
    ASSERT_EQ(paths.front(), Path::Scalar);
#if defined(__x86_64__) || defined(__aarch64__)
    // SSE2 and NEON are always there: a build that lost its vector path would test nothing.
    EXPECT_GE(paths.size(), 2u);
#endif
    constexpr int kRounds = 400;
    for (Path path : paths) {
        if (path == Path::Scalar) continue;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            spancheck::Result r = spancheck::Compare(path, seed, kRounds);
            ASSERT_EQ(r.difference, "") << PathName(path);
            // Most rounds cover some pixel: the comparison is not between two untouched rows.
            EXPECT_GT(r.painted, kRounds / 4) << PathName(path) << " seed " << seed;
        }
    }
}
