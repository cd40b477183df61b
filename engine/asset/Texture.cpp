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

ImageView Texture::view() const {
    return {width_, height_, pixels_.empty() ? nullptr : pixels_.data(), instanceId(), version_};
}

namespace {

// stb believes a PNG's chunk lengths (it allocates what they claim) and inflates its image
// data to the end whatever the header's size: a small file takes gigabytes either way. Chunk
// lengths are checked against the file, and the data is inflated here first, counting and
// discarding. False when the PNG is cut short or its image data is damaged (the caller reports
// a file that does not decode), or when it passes `limit` (then `breach` says so, to be logged).
bool PngWithin(std::span<const uint8_t> png, uint64_t limit, std::string& breach) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    std::vector<uint8_t> sink(64 << 10);
    uint64_t inflated = 0;
    bool ok = true, ended = false, iend = false;
    for (size_t at = 8; ok && at + 12 <= png.size();) {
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
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            zs.next_in = const_cast<Bytef*>(&png[at + 8]);
            zs.avail_in = len;
            while (zs.avail_in > 0 && !ended) {
                zs.next_out = sink.data();
                zs.avail_out = static_cast<uInt>(sink.size());
                int rc = inflate(&zs, Z_NO_FLUSH);
                inflated += sink.size() - zs.avail_out;
                if (inflated > limit) {
                    breach = "the PNG's image data inflates to more than the limit of " +
                             std::to_string(limit) + " bytes per archive entry";
                    ok = false;
                    break;
                }
                if (rc == Z_STREAM_END) {
                    ended = true;
                } else if (rc != Z_OK) {
                    // Damaged: stb's own inflater is more lenient, and has been led to inflate
                    // gigabytes from such data, so the file is refused here.
                    ok = false;
                    break;
                }
            }
        }
        at += 12 + len;
    }
    inflateEnd(&zs);
    // Image data that never ends, or a file without its end chunk, is cut short (stb would take
    // a partial chunk header at the end for a claim to allocate).
    return ok && ended && iend;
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
    if (png && !PngWithin(bytes, io::MaxEntryBytes(), breach)) {
        if (!breach.empty()) kLog.Error("{}: {}", name(), breach);
        return false;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> data(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4),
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
