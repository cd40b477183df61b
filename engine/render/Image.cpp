/*
 * Hands out keys for bitmaps and moves RGBA8 pixels to and from PNG files through stb.
 */
#include "engine/render/Image.h"

#include <atomic>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace engine {

uint64_t Bitmap::NewKey() {
    // High bit set: never collides with engine object ids, which count up from 1.
    static std::atomic<uint64_t> next{1};
    // The first key is 0x8000000000000001; the atomic increment keeps keys distinct across
    // threads.
    return (uint64_t{1} << 63) | next++;
}

bool WritePng(const std::string& path, const Bitmap& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                          image.width * 4) != 0;
}

bool ReadPng(const std::string& path, Bitmap& out) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb convert to RGBA; n receives the file's own channel count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        out = Bitmap();
        return false;
    }
    // The fresh bitmap has key 0 and version 0, so a key `out` held before is lost.
    out = Bitmap(w, h);
    std::copy(data, data + static_cast<size_t>(w) * h * 4, out.pixels.begin());
    stbi_image_free(data);
    return true;
}

}  // namespace engine
