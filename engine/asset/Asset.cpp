#include "engine/asset/Asset.h"

#include <cctype>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/AssetSource.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/Font.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/TextAsset.h"
#include "engine/asset/Texture2D.h"
#include "engine/audio/AudioClip.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace engine {

namespace {
struct KindName {
    AssetKind kind;
    const char* name;
};
constexpr KindName kKinds[] = {
    {AssetKind::Text, "text"},     {AssetKind::Texture, "texture"}, {AssetKind::Audio, "audio"},
    {AssetKind::Prefab, "prefab"}, {AssetKind::Atlas, "atlas"},     {AssetKind::Font, "font"},
    {AssetKind::Manifest, "manifest"},
};
}  // namespace

const char* AssetKindName(AssetKind kind) {
    for (auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

bool ParseAssetKind(std::string_view name, AssetKind& out) {
    for (auto& k : kKinds)
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

void DestroyAsset(Object* asset) {
    if (asset) asset->markDestroyed();
}

bool IsSafeAssetName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

namespace detail {

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view FileNamePart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

bool StartsWith(const std::vector<uint8_t>& d, std::string_view magic, size_t at = 0) {
    return d.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), d.begin() + at,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

Ref<AudioClip> DecodeAudio(const std::string& name, const std::vector<uint8_t>& data) {
    if (StartsWith(data, "RIFF") && StartsWith(data, "WAVE", 8)) {
        auto clip = AudioClip::FromWav(name, data);
        if (!clip) throw AssetError(name + ": WAV data does not decode");
        return clip;
    }
    if (StartsWith(data, "OggS")) {
        int channels = 0, rate = 0;
        short* out = nullptr;
        int frames = stb_vorbis_decode_memory(data.data(), static_cast<int>(data.size()), &channels,
                                              &rate, &out);
        if (frames <= 0 || !out || channels <= 0) {
            free(out);
            throw AssetError(name + ": OGG Vorbis data does not decode");
        }
        std::vector<float> pcm(static_cast<size_t>(frames) * channels);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = out[i] / 32768.0f;
        free(out);
        auto clip = AudioClip::Create(name, std::move(pcm), channels, rate);
        if (!clip) throw AssetError(name + ": unusable audio shape");
        return clip;
    }
    throw AssetError(name + ": not WAV or OGG audio");
}

}  // namespace

Ref<Object> DecodeAsset(const std::string& name, AssetKind kind, std::vector<uint8_t> data,
                        int fontSize, const std::shared_ptr<AssetSource>& source) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    switch (kind) {
        case AssetKind::Text:
            return MakeRef<TextAsset>(name, std::string(text));
        case AssetKind::Texture: {
            std::string error;
            auto tex = Texture2D::Decode(name, data, &error);
            if (!tex) throw AssetError(name + ": " + error);
            return tex;
        }
        case AssetKind::Audio:
            return DecodeAudio(name, data);
        case AssetKind::Prefab:
            return Prefab::FromJson(name, text, source);
        case AssetKind::Atlas: {
            std::string texName = Atlas::TextureNameOf(text);
            Ref<Texture> tex;
            if (!texName.empty()) {
                if (source) tex = RefCast<Texture>(source->Find(texName, AssetKind::Texture));
                if (!tex) throw AssetError(name + ": atlas texture \"" + texName + "\" not found");
            }
            return Atlas::FromJson(name, text, tex);
        }
        case AssetKind::Font:
            if (data.size() < 12) throw AssetError(name + ": not a TrueType font");
            if (fontSize <= 0) throw AssetError(name + ": font size must be positive");
            return MakeRef<Font>(name, std::move(data), fontSize);
        case AssetKind::Manifest:
            return AssetBundleManifest::FromJson(text, name);
    }
    throw AssetError(name + ": unknown asset kind");
}

}  // namespace detail
}  // namespace engine
