#include "engine/asset/Texture.h"

#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/asset/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/io/ZipReader.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

namespace engine {

const char* TextureFormatName(TextureFormat f) {
    switch (f) {
        case TextureFormat::Alpha8:
            return "Alpha8";
        case TextureFormat::RGB24:
            return "RGB24";
        case TextureFormat::RGBA32:
            return "RGBA32";
        case TextureFormat::ARGB32:
            return "ARGB32";
        case TextureFormat::RGB565:
            return "RGB565";
        case TextureFormat::RGBA4444:
            return "RGBA4444";
        case TextureFormat::ARGB4444:
            return "ARGB4444";
    }
    return "?";
}

namespace {

using Table = std::array<uint8_t, 256>;

// Keeps `bits` of precision, replicating the high bits as a GPU expands them back to 8.
constexpr uint8_t Quantise(int v, int bits) {
    int max = (1 << bits) - 1;
    int q = (v * max + 127) / 255;
    return static_cast<uint8_t>((q * 255 + max / 2) / max);
}

// Every channel value through Quantise once, at compile time: the per-pixel work is a look-up.
constexpr Table QuantiseTable(int bits) {
    Table t{};
    for (int v = 0; v < 256; ++v) t[v] = bits >= 8 ? static_cast<uint8_t>(v) : Quantise(v, bits);
    return t;
}

constexpr Table Filled(uint8_t value) {
    Table t{};
    t.fill(value);
    return t;
}

constexpr Table kKeep = QuantiseTable(8);
constexpr Table kBits4 = QuantiseTable(4);
constexpr Table kBits5 = QuantiseTable(5);
constexpr Table kBits6 = QuantiseTable(6);
constexpr Table kFull = Filled(255);

// The table for each of R, G, B, A in `f`; null when the decoded pixels stay as they are.
const std::array<const Table*, 4>* ChannelTables(TextureFormat f) {
    static constexpr std::array<const Table*, 4> rgb565 = {&kBits5, &kBits6, &kBits5, &kFull};
    static constexpr std::array<const Table*, 4> rgba4444 = {&kBits4, &kBits4, &kBits4, &kBits4};
    static constexpr std::array<const Table*, 4> rgb24 = {&kKeep, &kKeep, &kKeep, &kFull};
    static constexpr std::array<const Table*, 4> alpha8 = {&kFull, &kFull, &kFull, &kKeep};
    switch (f) {
        case TextureFormat::RGB565:
            return &rgb565;
        case TextureFormat::RGBA4444:
        case TextureFormat::ARGB4444:
            return &rgba4444;
        case TextureFormat::RGB24:
            return &rgb24;
        case TextureFormat::Alpha8:
            return &alpha8;
        default:
            return nullptr;
    }
}

// Copies RGBA8 pixels from `src` to `dst` in `f`'s precision; `size` is a multiple of 4.
void CopyInFormat(const uint8_t* src, uint8_t* dst, size_t size, TextureFormat f) {
    const auto* tables = ChannelTables(f);
    if (!tables) {
        std::memcpy(dst, src, size);
        return;
    }
    const Table &r = *(*tables)[0], &g = *(*tables)[1], &b = *(*tables)[2], &a = *(*tables)[3];
    for (size_t i = 0; i < size; i += 4) {
        dst[i] = r[src[i]];
        dst[i + 1] = g[src[i + 1]];
        dst[i + 2] = b[src[i + 2]];
        dst[i + 3] = a[src[i + 3]];
    }
}

}  // namespace

Texture::Texture(std::string name, int width, int height, TextureFormat format, bool mipmap)
    : Object(std::move(name)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      format_(format),
      mipmap_(mipmap),
      pixels_(static_cast<size_t>(width_) * height_ * 4, 0) {}

namespace {

// stb believes a PNG's chunk lengths (it allocates what they claim) and inflates its image
// data to the end whatever the header's size: a small file takes gigabytes either way. Chunk
// lengths are checked against the file, and the data is inflated here first, counting and
// discarding. False when the PNG is cut short or its image data is damaged (the caller reports
// a file that does not decode), or when it passes `limit` (then `breach` says so, to be logged).
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Ends a chunk of `type` whose data follows the 8 bytes left for its head at `headAt`: fills in
// the head and appends a zero CRC (stb skips chunk CRCs, and this copy goes nowhere else).
void SealChunk(std::vector<uint8_t>& out, size_t headAt, const char* type) {
    uint32_t len = static_cast<uint32_t>(out.size() - headAt - 8);
    for (int i = 0; i < 4; ++i) out[headAt + i] = static_cast<uint8_t>(len >> (24 - 8 * i));
    std::memcpy(&out[headAt + 4], type, 4);
    PutBe32(out, 0);
}

// The scratch buffer of this thread's decodes, kept between images (a fresh megabyte costs its
// page faults every time) unless it grew past a few images' worth.
thread_local std::vector<uint8_t> pngScratch;
void TrimPngScratch() {
    if (pngScratch.capacity() > (8u << 20)) pngScratch = {};
}

// The PNG written again into `out` with its image data inflated by zlib (within `limit`
// bytes) and stored uncompressed: stb's own inflater, more lenient than zlib's (it has been
// led to inflate gigabytes from damaged data), then only copies blocks, and the image is
// inflated once. The data is inflated straight into the stored blocks of one IDAT chunk in
// place of the first; every other chunk stays as it was (one between two IDAT chunks follows
// the new one). False for a damaged file, image data that never ends, a file without its end
// chunk (stb would take a partial chunk header at the end for a claim to allocate) or data
// past the limit (`breach` says so).
bool RepackPng(std::span<const uint8_t> png, uint64_t limit, std::string& breach,
               std::vector<uint8_t>& out) {
    constexpr size_t kBlock = 65535;  // the most a stored block holds
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    size_t guess = 0;
    {
        // The dimensions were checked against the limit: room for RGBA rows and filter bytes.
        int w = 0, h = 0, n = 0;
        if (stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n))
            guess = static_cast<size_t>(
                std::min<uint64_t>(static_cast<uint64_t>(w) * h * 4 + h, limit));
    }
    out.clear();
    out.reserve(guess + guess / kBlock * 5 + png.size() / 4 + 4096);
    out.insert(out.end(), png.begin(), png.begin() + 8);
    std::vector<std::span<const uint8_t>> deferred;  // chunks met inside the image data
    bool ok = true, ended = false, iend = false, started = false;
    size_t head = 0, block = 0;  // the IDAT chunk's head and the open stored block's header
    uint64_t inflated = 0;
    auto openBlock = [&] {
        block = out.size();
        out.resize(out.size() + 5);
    };
    auto closeBlock = [&](bool last) {
        size_t n = out.size() - block - 5;
        out[block] = last ? 1 : 0;
        out[block + 1] = static_cast<uint8_t>(n);
        out[block + 2] = static_cast<uint8_t>(n >> 8);
        out[block + 3] = static_cast<uint8_t>(~n);
        out[block + 4] = static_cast<uint8_t>(~n >> 8);
    };
    size_t at = 8;
    for (; ok && at + 12 <= png.size();) {
        uint32_t len = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                       (uint32_t{png[at + 2]} << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], "IEND", 4) == 0) {
            iend = true;  // what follows is not the image's
            break;
        }
        if (len > png.size() - at - 12) {
            ok = false;  // a chunk cut short, or claiming more than the file holds
            break;
        }
        std::span<const uint8_t> chunk = png.subspan(at, 12 + len);
        at += 12 + len;
        if (std::memcmp(&chunk[4], "IDAT", 4) != 0) {
            if (started && !ended) deferred.push_back(chunk);
            else out.insert(out.end(), chunk.begin(), chunk.end());
            continue;
        }
        if (ended) continue;  // data after the stream's end is no part of the image
        if (!started) {
            started = true;
            head = out.size();
            out.resize(head + 8);
            out.push_back(0x78);  // deflate, 32 KiB window, no dictionary
            out.push_back(0x01);
            openBlock();
        }
        zs.next_in = const_cast<Bytef*>(&chunk[8]);
        zs.avail_in = len;
        while (zs.avail_in > 0 && !ended) {
            if (out.size() - block - 5 == kBlock) {
                closeBlock(false);
                openBlock();
            }
            size_t room = kBlock - (out.size() - block - 5);
            size_t before = out.size();
            out.resize(before + room);
            zs.next_out = out.data() + before;
            zs.avail_out = static_cast<uInt>(room);
            int rc = inflate(&zs, Z_NO_FLUSH);
            size_t got = room - zs.avail_out;
            out.resize(before + got);
            inflated += got;
            if (inflated > limit) {
                breach = "the PNG's image data inflates to more than the limit of " +
                         std::to_string(limit) + " bytes per archive entry";
                ok = false;
                break;
            }
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc != Z_OK) {
                ok = false;  // damaged
                break;
            }
        }
        if (ok && ended) {
            closeBlock(true);
            // stb checks neither the stream's Adler-32 nor chunk CRCs; zlib checked the data's.
            PutBe32(out, static_cast<uint32_t>(zs.adler));
            SealChunk(out, head, "IDAT");
            for (auto c : deferred) out.insert(out.end(), c.begin(), c.end());
            deferred.clear();
        }
    }
    inflateEnd(&zs);
    if (!(ok && ended && iend)) return false;
    out.insert(out.end(), png.begin() + static_cast<ptrdiff_t>(at),
               png.begin() + static_cast<ptrdiff_t>(at + 12));
    return true;
}

}  // namespace

bool Texture::LoadImage(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    // PNG and JPEG only, as the engine's image loader takes; stb would also accept others.
    bool png = bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (!png && !jpeg) return false;
    int w = 0, h = 0, n = 0;
    // The header's dimensions are the content's word: decoded pixels count against the same
    // limit as one archive entry before stb allocates them.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n))
        return false;
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > io::MaxEntryBytes()) {
        kLog.Error("{}: a {}x{} image decodes to more than the limit of {} bytes per archive entry",
                   name(), w, h, io::MaxEntryBytes());
        return false;
    }
    std::string breach;
    std::vector<uint8_t>& repacked = pngScratch;
    struct Trim {
        ~Trim() { TrimPngScratch(); }
    } trim;
    if (png && !RepackPng(bytes, io::MaxEntryBytes(), breach, repacked)) {
        if (!breach.empty()) kLog.Error("{}: {}", name(), breach);
        return false;
    }
    std::span<const uint8_t> decode = png ? std::span<const uint8_t>(repacked) : bytes;
    if (decode.size() > static_cast<size_t>(INT_MAX)) return false;
    std::unique_ptr<stbi_uc, void (*)(void*)> data(
        stbi_load_from_memory(decode.data(), static_cast<int>(decode.size()), &w, &h, &n, 4),
        stbi_image_free);
    if (!data) return false;
    size_t size = static_cast<size_t>(w) * h * 4;
    // One pass from stb's buffer into ours; a buffer of the same size is written over in place.
    if (pixels_.size() != size) pixels_ = std::vector<uint8_t>(size);
    if (size) CopyInFormat(data.get(), pixels_.data(), size, format_);
    width_ = w;
    height_ = h;
    ++version_;
    return true;
}

bool Texture::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return false;
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    ++version_;
    return true;
}

Color32 Texture::GetPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0) return {};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * 4;
    return Color32{p[0], p[1], p[2], p[3]};
}

Ref<Texture2D> Texture2D::Decode(std::string name, std::span<const uint8_t> bytes,
                                 std::string* error, TextureFormat format) {
    Ref<Texture2D> tex(new Texture2D(0, 0, format, false, std::move(name)));
    if (!tex->LoadImage(bytes)) {
        if (error) {
            *error = "not a PNG or JPEG image";
        }
        return nullptr;
    }
    return tex;
}

}  // namespace engine
