#pragma once
// Pixels the renderer draws: RGBA8, straight alpha, rows top to bottom. A view does not own its
// pixels; `key` identifies the source across frames (back-ends cache uploads by it) and
// `version` changes whenever the pixels do.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct ImageView {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    uint64_t key = 0;
    uint32_t version = 0;
    bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

// An owned RGBA8 image (glyph runs, label text, screenshots).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    uint64_t key = 0;
    uint32_t version = 0;

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
    ImageView view() const { return {width, height, pixels.data(), key, version}; }
    // A process-unique key for images that are not engine objects.
    static uint64_t NewKey();
};

// PNG files: written with zlib's fastest level (screenshots), read with stb. False (and an
// empty bitmap) on failure.
bool EncodePng(const Bitmap& image, std::vector<uint8_t>& out);
[[nodiscard]] bool WritePng(const std::string& path, const Bitmap& image);
[[nodiscard]] bool ReadPng(const std::string& path, Bitmap& out);

}  // namespace engine
