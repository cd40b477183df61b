#pragma once
// A TrueType font asset: the TTF/TTC bytes and the pixel size it was imported with. Labels draw
// with source() (the text renderer opens each font once per pixel size and caches glyphs).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/render/Text.h"

namespace engine {

class Font : public Object {
public:
    const char* TypeName() const override { return "Font"; }
    Font(std::string name, std::vector<uint8_t> data, int size)
        : Object(std::move(name)), data_(std::move(data)), size_(size) {}

    const std::vector<uint8_t>& data() const { return data_; }
    int fontSize() const { return size_; }
    FontSource source() const { return {instanceId(), data_}; }

private:
    std::vector<uint8_t> data_;
    int size_;
};

}  // namespace engine
