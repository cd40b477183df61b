#pragma once
// Asset kinds a bundle or the built-in Resources folder can hold, and the error type their
// loaders throw inside an operation (callers at the boundary turn it into a log line and null).

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/object/Object.h"

namespace engine {

enum class AssetKind { Text, Texture, Audio, Prefab, Atlas, Font, Manifest };

// "text", "texture", "audio", "prefab", "atlas", "font", "manifest" (the `type` of an index entry).
const char* AssetKindName(AssetKind kind);
bool ParseAssetKind(std::string_view name, AssetKind& out);

struct AssetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Marks a loaded asset destroyed (bundle Unload(true), Resources cleanup). Handles still held
// elsewhere then test false, as any destroyed engine object does.
void DestroyAsset(Object* asset);

// An asset name taken from a file or an index is usable only as a relative path that stays
// inside its container: no "..", no absolute path, no backslash, no NUL.
bool IsSafeAssetName(std::string_view name);

class TextAsset;
class Texture;
class Texture2D;
class Atlas;
class Font;
class Prefab;
class AudioClip;
class AssetBundleManifest;

// The kind a C++ asset type is loaded as: LoadAsset<Texture2D>(name) and the like.
template <typename T>
struct AssetKindOf;
template <>
struct AssetKindOf<TextAsset> {
    static constexpr AssetKind value = AssetKind::Text;
};
template <>
struct AssetKindOf<Texture> {
    static constexpr AssetKind value = AssetKind::Texture;
};
template <>
struct AssetKindOf<Texture2D> {
    static constexpr AssetKind value = AssetKind::Texture;
};
template <>
struct AssetKindOf<AudioClip> {
    static constexpr AssetKind value = AssetKind::Audio;
};
template <>
struct AssetKindOf<Prefab> {
    static constexpr AssetKind value = AssetKind::Prefab;
};
template <>
struct AssetKindOf<Atlas> {
    static constexpr AssetKind value = AssetKind::Atlas;
};
template <>
struct AssetKindOf<Font> {
    static constexpr AssetKind value = AssetKind::Font;
};
template <>
struct AssetKindOf<AssetBundleManifest> {
    static constexpr AssetKind value = AssetKind::Manifest;
};

}  // namespace engine
