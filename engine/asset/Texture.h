#pragma once
// A texture: pixel size and RGBA8 pixels (straight alpha, rows top to bottom) that the renderer
// draws. `format` records the format the texture was created in (the 16-bit ones included);
// the pixels are kept as RGBA8 whatever it says, quantised to that format's precision when an
// image is decoded into a 16-bit texture, so what is drawn matches what the device would show.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace engine {

enum class TextureFormat { Alpha8, RGB24, RGBA32, ARGB32, RGB565, RGBA4444, ARGB4444 };
enum class TextureWrapMode { Repeat, Clamp };
enum class FilterMode { Point, Bilinear, Trilinear };

const char* TextureFormatName(TextureFormat f);

class Texture : public Object {
public:
    const char* TypeName() const override { return "Texture"; }

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    bool mipmap() const { return mipmap_; }
    int anisoLevel = 1;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    FilterMode filterMode = FilterMode::Bilinear;

    // width * height * 4 bytes.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // For the renderer: keyed by the instance, versioned by every pixel change. In line: a
    // widget rebuilding its quad reads it, and an out-of-line return through memory stalls the
    // loads that follow.
    ImageView view() const {
        return {width_, height_, pixels_.empty() ? nullptr : pixels_.data(), instanceId(),
                version_};
    }
    uint32_t version() const { return version_; }

    // Decodes PNG or JPEG bytes (stb_image) into this texture, which takes the image's size, as
    // the engine's image loader does. False, pixels untouched, when the bytes do not decode.
    bool LoadImage(std::span<const uint8_t> bytes);
    // Replaces the pixels (RGBA8, rows top to bottom); false when the size does not match.
    bool SetPixels(int width, int height, std::vector<uint8_t> rgba);
    Color32 GetPixel(int x, int y) const;  // (0, 0) top-left; clamped

protected:
    Texture(std::string name, int width, int height, TextureFormat format, bool mipmap);

private:
    int width_;
    int height_;
    TextureFormat format_;
    bool mipmap_;
    uint32_t version_ = 1;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine
