/*
 * Checks PNG output by round trip: generated pixels are encoded, decoded and compared byte for
 * byte. One test stays in memory and decodes with stb_image, the other goes through a temporary
 * file and ReadPng, then tries inputs that must fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "engine/render/Image.h"

using namespace engine;

namespace {

// Pixels with wrap-around differences between neighbours (the "sub" filter subtracts modulo
// 256), varying alpha, and rows unlike each other.
Bitmap Pattern(int w, int h) {
    Bitmap b(w, h);
    uint32_t seed = 12345u + static_cast<uint32_t>(w * 31 + h);
    for (auto& byte : b.pixels) {
        // Unsigned overflow wraps, so the sequence is the same on every run; the top byte is taken
        // because the low bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    // Red falls from 250 to 3, a difference of -247, stored as 9 modulo 256. A one-pixel-wide
    // image has no right neighbour.
    if (w >= 2) {
        b.at(0, 0)[0] = 250;
        b.at(1, 0)[0] = 3;
    }
    return b;
}

}  // namespace

TEST(PngTest, EncodedPicturesDecodeToTheSamePixels) {
    struct Case {
        int w, h;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {257, 5}, {64, 64}, {1080, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Bitmap image = Pattern(c.w, c.h);
        std::vector<uint8_t> png;
        ASSERT_TRUE(EncodePng(image, png));
        int w = 0, h = 0, n = 0;
        // The final 4 forces RGBA output, while n still reports the channels stored in the file.
        unsigned char* pixels =
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(n, 4);
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), pixels));
        stbi_image_free(pixels);
    }
}

TEST(PngTest, WrittenFileReadsBackAndEmptyImagesAreRefused) {
    auto path =
        std::filesystem::temp_directory_path() / ("png_test_" + std::to_string(getpid()) + ".png");
    Bitmap image = Pattern(37, 11);
    ASSERT_TRUE(WritePng(path.string(), image));
    Bitmap back;
    ASSERT_TRUE(ReadPng(path.string(), back));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.pixels, image.pixels);
    std::filesystem::remove(path);

    std::vector<uint8_t> png;
    EXPECT_FALSE(EncodePng(Bitmap(), png));
    EXPECT_TRUE(png.empty());
    // This image was written successfully above, so only the path can cause the failure.
    EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", image));
}
