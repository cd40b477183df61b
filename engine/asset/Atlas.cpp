/*
 * Parses atlas JSON into a checked list of sprite rectangles and finds them by name. A caller can
 * first ask TextureNameOf which texture to fetch, then pass that texture to FromJson, which tests
 * each rectangle and border before the Atlas is built. The constructor fills index_ with positions
 * in sprites_ and checks nothing.
 */
#include "engine/asset/Atlas.h"

#include <rapidjson/document.h>

#include "engine/core/Json.h"

namespace engine {

Atlas::Atlas(std::string name, Ref<Texture> texture, std::vector<AtlasSprite> sprites)
    : Object(std::move(name)), texture_(std::move(texture)), sprites_(std::move(sprites)) {
    // With a repeated name emplace keeps the first, so GetSprite returns the earlier sprite while
    // sprites() and GetListOfSprites still show both.
    for (size_t i = 0; i < sprites_.size(); ++i) index_.emplace(sprites_[i].name, i);
}

const AtlasSprite* Atlas::GetSprite(std::string_view name) const {
    auto it = index_.find(std::string(name));
    // The pointer goes into sprites_, so it is good only as long as the atlas lives.
    return it == index_.end() ? nullptr : &sprites_[it->second];
}

std::vector<std::string> Atlas::GetListOfSprites() const {
    std::vector<std::string> out;
    out.reserve(sprites_.size());
    for (auto& s : sprites_) out.push_back(s.name);
    return out;
}

std::string Atlas::TextureNameOf(std::string_view json) {
    rapidjson::Document d;
    // Bad JSON gives an empty name here instead of an exception; FromJson reports the reason when
    // it parses the same text.
    if (!json::Parse(d, json) || !d.IsObject()) return "";
    const rapidjson::Value& root = d;  // const: its member iterators compare unambiguously
    auto it = root.FindMember("texture");
    return it != root.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

Ref<Atlas> Atlas::FromJson(std::string name, std::string_view json, Ref<Texture> texture) {
    rapidjson::Document d;
    std::string why;
    if (!json::Parse(d, json, &why))
        throw AssetError(name + ": atlas is not valid JSON (" + why + ")");
    if (!d.IsObject()) throw AssetError(name + ": atlas is not a JSON object");
    const rapidjson::Value& root = d;  // const: its member iterators compare unambiguously
    auto sp = root.FindMember("sprites");
    if (sp == root.MemberEnd() || !sp->value.IsArray())
        throw AssetError(name + ": atlas has no \"sprites\" array");
    auto intOf = [&](const rapidjson::Value& o, const char* key, const std::string& who) {
        auto it = o.FindMember(key);
        // A missing member counts as 0, so a sprite without "w" or "h" gets an empty rectangle
        // rather than an error.
        if (it == o.MemberEnd()) return 0;
        if (!it->value.IsInt())
            throw AssetError(name + ": sprite " + who + ": \"" + key + "\" is not an integer");
        return it->value.GetInt();
    };
    std::vector<AtlasSprite> sprites;
    for (auto& s : sp->value.GetArray()) {
        if (!s.IsObject() || !s.HasMember("name") || !s["name"].IsString())
            throw AssetError(name + ": a sprite has no name");
        AtlasSprite a;
        a.name = s["name"].GetString();
        a.x = intOf(s, "x", a.name);
        a.y = intOf(s, "y", a.name);
        a.width = intOf(s, "w", a.name);
        a.height = intOf(s, "h", a.name);
        if (auto b = s.FindMember("border"); b != s.MemberEnd()) {
            if (!b->value.IsArray() || b->value.Size() != 4)
                throw AssetError(name + ": sprite " + a.name + ": \"border\" is not [l, b, r, t]");
            int v[4];
            for (unsigned i = 0; i < 4; ++i) {
                if (!b->value[i].IsInt() || b->value[i].GetInt() < 0)
                    throw AssetError(name + ": sprite " + a.name +
                                     ": border values must be integers >= 0");
                v[i] = b->value[i].GetInt();
            }
            a.borderLeft = v[0], a.borderBottom = v[1], a.borderRight = v[2], a.borderTop = v[3];
        }
        if (a.x < 0 || a.y < 0 || a.width < 0 || a.height < 0)
            throw AssetError(name + ": sprite " + a.name + ": negative rectangle");
        // Without a texture the bounds are not tested. The sum is made in 64 bits because x and
        // width may each be near the int limit: 2147483647 + 1 would overflow an int. A rectangle
        // that ends exactly at the edge passes, such as x 192 and width 64 on a 256-wide texture.
        if (texture && (static_cast<int64_t>(a.x) + a.width > texture->width() ||
                        static_cast<int64_t>(a.y) + a.height > texture->height()))
            throw AssetError(name + ": sprite " + a.name + ": rectangle leaves the " +
                             std::to_string(texture->width()) + "x" +
                             std::to_string(texture->height()) + " texture");
        if (a.borderLeft + a.borderRight > a.width || a.borderBottom + a.borderTop > a.height)
            throw AssetError(name + ": sprite " + a.name + ": border wider than the sprite");
        sprites.push_back(std::move(a));
    }
    return MakeRef<Atlas>(std::move(name), std::move(texture), std::move(sprites));
}

}  // namespace engine
