#include "engine/asset/Texture.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>

#include "engine/asset/Texture2D.h"

namespace engine {

const char* TextureFormatName(TextureFormat f) {
    switch (f) {
        case TextureFormat::Alpha8: return "Alpha8";
        case TextureFormat::RGB24: return "RGB24";
        case TextureFormat::RGBA32: return "RGBA32";
        case TextureFormat::ARGB32: return "ARGB32";
        case TextureFormat::RGB565: return "RGB565";
        case TextureFormat::RGBA4444: return "RGBA4444";
        case TextureFormat::ARGB4444: return "ARGB4444";
    }
    return "?";
}

namespace {

// Keeps `bits` of precision, replicating the high bits as a GPU expands them back to 8.
uint8_t Quantise(uint8_t v, int bits) {
    int max = (1 << bits) - 1;
    int q = (v * max + 127) / 255;
    return static_cast<uint8_t>((q * 255 + max / 2) / max);
}

void ApplyFormat(std::vector<uint8_t>& px, TextureFormat f) {
    int bits[4] = {8, 8, 8, 8};
    bool opaque = false, alphaOnly = false;
    switch (f) {
        case TextureFormat::RGB565: bits[0] = 5, bits[1] = 6, bits[2] = 5, opaque = true; break;
        case TextureFormat::RGBA4444:
        case TextureFormat::ARGB4444: bits[0] = bits[1] = bits[2] = bits[3] = 4; break;
        case TextureFormat::RGB24: opaque = true; break;
        case TextureFormat::Alpha8: alphaOnly = true; break;
        default: return;
    }
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        if (alphaOnly) {
            px[i] = px[i + 1] = px[i + 2] = 255;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            if (bits[c] < 8) px[i + c] = Quantise(px[i + c], bits[c]);
        if (opaque) px[i + 3] = 255;
        else if (bits[3] < 8) px[i + 3] = Quantise(px[i + 3], bits[3]);
    }
}

}  // namespace

Texture::Texture(std::string name, int width, int height, TextureFormat format, bool mipmap)
    : Object(std::move(name)), width_(std::max(width, 0)), height_(std::max(height, 0)),
      format_(format), mipmap_(mipmap),
      pixels_(static_cast<size_t>(width_) * height_ * 4, 0) {}

ImageView Texture::view() const {
    return {width_, height_, pixels_.empty() ? nullptr : pixels_.data(), instanceId(), version_};
}

bool Texture::LoadImage(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    // PNG and JPEG only, as the engine's image loader takes; stb would also accept others.
    bool png = bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (!png && !jpeg) return false;
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) return false;
    std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    ApplyFormat(px, format_);
    width_ = w;
    height_ = h;
    pixels_ = std::move(px);
    ++version_;
    return true;
}

bool Texture::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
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

Ref<Texture2D> Texture2D::Decode(std::string name, std::span<const uint8_t> bytes, std::string* error,
                                 TextureFormat format) {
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
