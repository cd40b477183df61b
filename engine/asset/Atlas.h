#pragma once
// A sprite atlas: named rectangles over one texture, each with a nine-slice border.
// Stored as JSON {"texture": "<texture asset name>", "sprites": [{"name", "x", "y", "w", "h",
// "border": [left, bottom, right, top]}]}, pixel units, x/y the rectangle's top-left corner
// with y counted down from the texture's top edge.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset/Texture.h"

namespace engine {

struct AtlasSprite {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    int borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
    bool hasBorder() const { return borderLeft | borderBottom | borderRight | borderTop; }
};

class Atlas : public Object {
public:
    const char* TypeName() const override { return "UIAtlas"; }
    Atlas(std::string name, Ref<Texture> texture, std::vector<AtlasSprite> sprites);

    const Ref<Texture>& texture() const { return texture_; }
    const std::vector<AtlasSprite>& sprites() const { return sprites_; }
    // Exact name; null when the atlas has no such sprite.
    const AtlasSprite* GetSprite(std::string_view name) const;
    std::vector<std::string> GetListOfSprites() const;

    // Parses the atlas JSON; `texture` supplies the texture (resolved by the caller from the
    // "texture" member). Throws AssetError naming `name` when the JSON is not an atlas, a
    // rectangle leaves the texture or a border is wider than its sprite.
    static Ref<Atlas> FromJson(std::string name, std::string_view json, Ref<Texture> texture);
    // The "texture" member of atlas JSON ("" when absent).
    static std::string TextureNameOf(std::string_view json);

private:
    Ref<Texture> texture_;
    std::vector<AtlasSprite> sprites_;
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace engine
