#pragma once
// Screenshot tests: a PNG the test made against the expected picture committed beside it.
// SHELL_UPDATE_EXPECTED=1 rewrites the expected picture instead (look at it before committing).
// The comparison is tolerant: glyph edges and the edges of turned quads may differ by a shade
// between font library builds and rasteriser paths; colours, places and clipping may not.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/Image.h"

namespace testsupport {

inline void ExpectPngMatches(const std::string& shot, const std::string& expected) {
    namespace fs = std::filesystem;
    if (std::getenv("SHELL_UPDATE_EXPECTED")) {
        fs::create_directories(fs::path(expected).parent_path());
        fs::copy_file(shot, expected, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "expected picture rewritten: " << expected;
    }
    engine::Bitmap got, want;
    ASSERT_TRUE(engine::ReadPng(shot, got)) << "cannot read " << shot;
    ASSERT_TRUE(engine::ReadPng(expected, want)) << "missing " << expected;
    ASSERT_EQ(got.width, want.width) << expected;
    ASSERT_EQ(got.height, want.height) << expected;
    long off = 0;
    double total = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        int d = std::abs(int(got.pixels[i]) - int(want.pixels[i]));
        total += d;
        off += d > 24;
    }
    EXPECT_LT(total / got.pixels.size(), 0.5) << expected << ": mean difference per channel";
    EXPECT_LT(off, static_cast<long>(got.pixels.size() / 200))
        << expected << ": channels off by more than 24";
}

}  // namespace testsupport
