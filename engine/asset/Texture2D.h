#pragma once
// The concrete texture that loaders and scripts create (`new Texture2D(w, h, format, mipmap)`).

#include "engine/asset/Texture.h"

namespace engine {

class Texture2D : public Texture {
public:
    const char* TypeName() const override { return "Texture2D"; }
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
              bool mipmap = false, std::string name = {})
        : Texture(std::move(name), width, height, format, mipmap) {}

    // PNG or JPEG bytes as a texture in `format`; null with `error` set when they do not decode.
    static Ref<Texture2D> Decode(std::string name, std::span<const uint8_t> bytes,
                                 std::string* error = nullptr,
                                 TextureFormat format = TextureFormat::RGBA32);
};

}  // namespace engine
