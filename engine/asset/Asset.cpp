/*
 * Turns the raw bytes of an asset into a typed engine object, and holds the name rules and kind
 * table that loading relies on. DecodeAsset is the entry point: it switches on the kind, hands the
 * bytes to the matching type, and sends audio through DecodeAudio, which picks WAV or OGG by
 * content. Failures found here are thrown as AssetError with the asset name in front. An atlas may
 * need a second asset, its texture, and asks the given AssetSource for it in the middle of its own
 * decoding.
 */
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

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/io/ZipReader.h"

namespace engine {

namespace {
struct KindName {
    AssetKind kind;
    const char* name;
};
// AssetKindName and ParseAssetKind both search this table, so a new AssetKind needs a row here as
// well as a case in DecodeAsset; without the row its name comes out as "?" and its index type is
// refused.
constexpr KindName kKinds[] = {
    {AssetKind::Text, "text"},         {AssetKind::Texture, "texture"}, {AssetKind::Audio, "audio"},
    {AssetKind::Prefab, "prefab"},     {AssetKind::Atlas, "atlas"},     {AssetKind::Font, "font"},
    {AssetKind::Manifest, "manifest"},
};
}  // namespace

const char* AssetKindName(AssetKind kind) {
    for (auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

// The match is case-sensitive, and `out` is left untouched when the result is false.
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
    // Any colon in second place is refused, so "a:b" fails just as "C:/x" does.
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    size_t start = 0;
    // Whole path segments are compared, so "a/../b" is refused while "a..b" passes. With `<=` a
    // name ending in a slash gets one last empty segment: for "a/" start reaches 2, which is still
    // a valid substr position, and the next step to 3 ends the loop.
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
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into `path` and must not outlive its characters. A path ending in a slash
// gives an empty view.
std::string_view FileNamePart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

bool StartsWith(const std::vector<uint8_t>& d, std::string_view magic, size_t at = 0) {
    // The size test has to come first, as the comparison reads magic.size() bytes from `at`
    // without a bound of its own.
    return d.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), d.begin() + at,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// OGG Vorbis through libvorbisfile, which is hardened against damaged streams; decoded samples
// count against the archive entry limit, as a small stream of silence decodes to a lot.
struct OggMemory {
    // Held by reference, so the vector must outlive the decoder that reads through it. `pos` stays
    // within 0 to data.size(), which keeps the subtraction in OggRead from wrapping.
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};

size_t OggRead(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<OggMemory*>(source);
    size_t want = size * count;
    size_t n = std::min(want, m->data.size() - m->pos);
    std::memcpy(out, m->data.data() + m->pos, n);
    m->pos += n;
    // Like fread, this counts whole items, not bytes; 0 at the end of the data tells the decoder
    // that the stream is over.
    return size ? n / size : 0;
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<OggMemory*>(source);
    // The sum is done in signed 64-bit values so that negative offsets work: with 100 bytes,
    // SEEK_END and -10 give 90. A target outside 0 to 100 returns -1 and leaves the position where
    // it was.
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                            : static_cast<ogg_int64_t>(m->data.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->data.size())) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

long OggTell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

Ref<AudioClip> DecodeOgg(const std::string& name, const std::vector<uint8_t>& data) {
    OggMemory memory{data};
    OggVorbis_File vf;
    // There is no close callback because the bytes belong to the caller.
    ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0)
        throw AssetError(name + ": OGG Vorbis data does not decode");
    // Set up after a successful open, this runs ov_clear on each way out, the throws below
    // included, while `memory` and `vf` still exist.
    std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> close(&vf, ov_clear);
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels <= 0 || info->rate <= 0)
        throw AssetError(name + ": unusable audio shape");
    const int channels = info->channels;
    const int rate = static_cast<int>(info->rate);
    // The limit is in bytes and the check below counts floats: a limit of 400 bytes would allow
    // 100 samples over all channels together.
    const uint64_t maxSamples = io::MaxEntryBytes() / sizeof(float);
    std::vector<float> pcm;
    for (;;) {
        float** planes = nullptr;
        int section = 0;
        long frames = ov_read_float(&vf, &planes, 4096, &section);
        if (frames == 0) break;
        if (frames == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
        if (frames < 0) throw AssetError(name + ": OGG Vorbis data is damaged");
        // A chained OGG stream may change rate or channel count from one section to the next, but
        // a clip has a single shape, so a change is refused.
        vorbis_info* now = ov_info(&vf, section);
        if (!now || now->channels != channels || now->rate != info->rate)
            throw AssetError(name + ": OGG Vorbis sections of different shapes");
        // Checked before the block is appended, so the buffer does not grow past the limit. A
        // block of 1000 stereo frames counts as 2000 samples.
        if (pcm.size() + static_cast<uint64_t>(frames) * channels > maxSamples)
            throw AssetError(name + ": OGG Vorbis data decodes to more than the limit of " +
                             std::to_string(io::MaxEntryBytes()) + " bytes per archive entry");
        // The decoder returns one plane per channel; the clip gets them interleaved, so stereo
        // becomes left 0, right 0, left 1, right 1.
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) pcm.push_back(planes[c][f]);
    }
    if (pcm.empty()) throw AssetError(name + ": OGG Vorbis data does not decode");
    auto clip = AudioClip::Create(name, std::move(pcm), channels, rate);
    if (!clip) throw AssetError(name + ": unusable audio shape");
    return clip;
}

// SDL allocates what a WAV chunk header claims. A chunk claiming more than the file holds is
// refused, except the data chunk, which keeps the samples that are there (streaming writers
// leave its size open).
bool ClampWavChunks(std::vector<uint8_t>& wav, std::string& why) {
    auto u32 = [&](size_t at) {
        // Little-endian. The top byte is widened to unsigned before its shift, as shifting it as
        // an int could reach the sign bit.
        return static_cast<uint32_t>(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16)) |
               (static_cast<uint32_t>(wav[at + 3]) << 24);
    };
    // Chunks start after the 12 bytes of "RIFF", size and "WAVE". Fewer than 8 bytes left over
    // cannot hold a chunk header and end the walk.
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint64_t size = u32(at + 4);
        uint64_t left = wav.size() - at - 8;
        if (size > left) {
            if (std::memcmp(&wav[at], "data", 4) != 0) {
                why = "a WAV chunk claims " + std::to_string(size) +
                      " bytes, more than the file holds";
                return false;
            }
            // Here `left` is smaller than a 32-bit size, so it fits the field: 1000 bytes left are
            // written as E8 03 00 00. The chunk now runs to the end of the file, so nothing
            // follows it to check.
            for (int i = 0; i < 4; ++i) wav[at + 4 + i] = static_cast<uint8_t>(left >> (8 * i));
            return true;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return true;
}

Ref<AudioClip> DecodeAudio(const std::string& name, const std::vector<uint8_t>& data) {
    if (StartsWith(data, "RIFF") && StartsWith(data, "WAVE", 8)) {
        // Clamping rewrites a size field in place, so it works on a copy of the caller's bytes.
        std::vector<uint8_t> wav = data;
        std::string why;
        if (!ClampWavChunks(wav, why)) throw AssetError(name + ": " + why);
        auto clip = AudioClip::FromWav(name, wav);
        if (!clip) throw AssetError(name + ": WAV data does not decode");
        return clip;
    }
    if (StartsWith(data, "OggS")) return DecodeOgg(name, data);
    throw AssetError(name + ": not WAV or OGG audio");
}

}  // namespace

Ref<Object> DecodeAsset(const std::string& name, AssetKind kind, std::vector<uint8_t> data,
                        int fontSize, const std::shared_ptr<AssetSource>& source) {
    // This view shares the bytes of `data` and must not be used once they are moved away, as the
    // Font case does.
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
                // Beside the atlas first, as packers write it ("sheet.png" next to
                // "Atlas/sheet"), then as named from the root.
                std::vector<std::string> tried;
                // Built-in resources are named without their extension.
                std::string stem = texName;
                // The extension is matched without regard to case but cut from the original
                // spelling, so "Sheet.PNG" leaves "Sheet".
                for (const char* ext : {".png", ".jpg", ".jpeg"})
                    if (detail::ToLower(stem).ends_with(ext))
                        stem.resize(stem.size() - std::string_view(ext).size());
                // For atlas "Atlas/sheet" and texture "sheet.png" the order is "Atlas/sheet.png",
                // "sheet.png", "Atlas/sheet", "sheet".
                for (const std::string& t : {texName, stem}) {
                    if (size_t slash = name.rfind('/'); slash != std::string::npos)
                        tried.push_back(name.substr(0, slash + 1) + t);
                    tried.push_back(t);
                }
                std::string why;
                for (const std::string& t : tried) {
                    if (tex || !source) break;
                    // A candidate that fails to load does not end the search; the last such reason
                    // is added to the message if none succeeds. Without a source nothing is tried,
                    // and an atlas that names a texture fails.
                    try {
                        tex = RefCast<Texture>(source->Find(t, AssetKind::Texture));
                    } catch (const AssetError& e) {
                        why = std::string(" (") + e.what() + ")";
                    }
                }
                if (!tex)
                    throw AssetError(name + ": atlas texture \"" + texName + "\" not found" + why);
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
