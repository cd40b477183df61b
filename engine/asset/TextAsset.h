#pragma once
// A text or binary asset (Lua code "x.lua.bytes", effect JSON, tables): the bytes as stored.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

class TextAsset : public Object {
public:
    const char* TypeName() const override { return "TextAsset"; }
    TextAsset(std::string name, std::string data)
        : Object(std::move(name)), data_(std::move(data)) {}

    const std::string& text() const { return data_; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(data_.data()), data_.size()};
    }

private:
    std::string data_;
};

}  // namespace engine
