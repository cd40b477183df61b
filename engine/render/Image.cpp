#include "engine/render/Image.h"

#include <zlib.h>

#include <atomic>
#include <cstring>

#include <stb/stb_image.h>

#include "engine/files/Files.h"

namespace engine {

uint64_t Bitmap::NewKey() {
    // High bit set: never collides with engine object ids, which count up from 1.
    static std::atomic<uint64_t> next{1};
    // The first key is 0x8000000000000001; the atomic increment keeps keys distinct across
    // threads.
    return (uint64_t{1} << 63) | next++;
}

namespace {

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutBigEndian(out, static_cast<uint32_t>(size));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

// Screenshots are taken on every headless test and tour, so speed beats size here: the "sub"
// filter on every row and zlib's fastest level give files smaller than stb's writer in about a
// tenth of its time. Every PNG reader opens them.
bool EncodePng(const Bitmap& image, std::vector<uint8_t>& out) {
    out.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.width) * image.height * 4)
        return false;
    const size_t stride = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> filtered((stride + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + y * stride;
        uint8_t* dst = filtered.data() + y * (stride + 1);
        dst[0] = 1;  // sub: each byte minus the same channel of the pixel to its left
        std::memcpy(dst + 1, row, 4);
        for (size_t i = 4; i < stride; ++i) dst[1 + i] = static_cast<uint8_t>(row[i] - row[i - 4]);
    }
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return false;
    std::vector<uint8_t> idat(deflateBound(&z, static_cast<uLong>(filtered.size())));
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = idat.data();
    z.avail_out = static_cast<uInt>(idat.size());
    int rc = deflate(&z, Z_FINISH);
    idat.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(idat.size() + 64);
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(image.width));
    PutBigEndian(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", idat.data(), idat.size());
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

bool WritePng(const std::string& path, const Bitmap& image) {
    std::vector<uint8_t> png;
    return EncodePng(image, png) && io::WriteFile(path, png.data(), png.size());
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
