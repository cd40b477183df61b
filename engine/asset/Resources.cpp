/*
 * Finds files in the resource folders by path without extension, decodes them and keeps the
 * results. Load looks in the cache, asks FindFile for a file, checks its kind and decodes it. Each
 * decode is handed one shared source whose Find leads back to Load, so names looked up through it
 * use the same folders and cache. The cache and the folder list are statics shared by the whole
 * process.
 */
#include "engine/asset/Resources.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/asset/AssetSource.h"
#include "engine/core/Application.h"
#include "engine/files/Files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

struct Ext {
    // Lower case with its dot: KindOfFile compares it with a lowered name, and FindFileIn appends
    // it as it stands.
    const char* ext;
    AssetKind kind;
};
// Tried in this order when a path without extension matches several files.
constexpr Ext kExts[] = {
    {".prefab", AssetKind::Prefab}, {".png", AssetKind::Texture}, {".jpg", AssetKind::Texture},
    {".jpeg", AssetKind::Texture},  {".atlas", AssetKind::Atlas}, {".wav", AssetKind::Audio},
    {".ogg", AssetKind::Audio},     {".ttf", AssetKind::Font},    {".ttc", AssetKind::Font},
    {".otf", AssetKind::Font},      {".txt", AssetKind::Text},    {".bytes", AssetKind::Text},
    {".json", AssetKind::Text},     {".csv", AssetKind::Text},    {".lua", AssetKind::Text},
    {".xml", AssetKind::Text},
};

// The key is the path as asked for plus the kind, so one path can hold an atlas and a texture side
// by side.
std::map<std::pair<std::string, AssetKind>, Ref<Object>>& Cache() {
    static std::map<std::pair<std::string, AssetKind>, Ref<Object>> cache;
    return cache;
}

std::vector<std::string>& ExtraFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::shared_ptr<detail::AssetSource> Source() {
    static auto src = std::make_shared<detail::ResourcesSource>();
    return src;
}

}  // namespace

// Looks only at the end of the name, so "x.lua.bytes" matches ".bytes".
AssetKind KindOfFile(const std::string& file) {
    std::string lower = detail::ToLower(file);
    for (auto& e : kExts) {
        std::string_view ext(e.ext);
        if (lower.size() >= ext.size() &&
            lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return e.kind;
    }
    return AssetKind::Text;
}

std::string Resources::Root() { return Application::dataPath + "/Resources"; }

// Replaces the whole list. Resources already cached are still returned from the cache, wherever
// they came from.
void Resources::SetExtraFolders(std::vector<std::string> folders) {
    ExtraFolders() = std::move(folders);
}

std::vector<std::string> Resources::Folders() {
    std::vector<std::string> all{Root()};
    all.insert(all.end(), ExtraFolders().begin(), ExtraFolders().end());
    return all;
}

std::string Resources::FoldersText() {
    std::string text;
    for (const std::string& f : Folders()) text += (text.empty() ? "" : ", ") + f;
    return text;
}

std::string Resources::FindFile(std::string_view path, AssetKind kind) {
    if (!IsSafeAssetName(path)) return "";
    // The first folder with a match ends the search, so a file in Root() hides one of the same
    // path and kind in a development folder.
    if (std::string f = FindFileIn(Root(), path, kind); !f.empty()) return f;
    for (const std::string& folder : ExtraFolders())
        if (std::string f = FindFileIn(folder, path, kind); !f.empty()) return f;
    return "";
}

std::string Resources::FindFileIn(const std::string& folder, std::string_view path,
                                  AssetKind kind) {
    std::string base = folder + "/" + std::string(path);
    std::error_code ec;
    // Packers keep an atlas and its texture side by side under one stem, and an effect its JSON
    // beside its picture: a text load takes the JSON.
    for (auto& e : kExts)
        if (e.kind == kind && fs::is_regular_file(base + e.ext, ec)) return base + e.ext;
    // No file of the wanted kind here, so table order decides: "sheet.png" comes before
    // "sheet.atlas". Load turns such a find into an error.
    for (auto& e : kExts) {
        std::string f = base + e.ext;
        if (fs::is_regular_file(f, ec)) return f;
    }
    // Any other extension: the first file, by name, whose stem is the last path part.
    fs::path p(base);
    // Directory order is unspecified, so the smallest name is kept to make the result repeatable.
    // This scan also finds "Hit.PNG" for "Hit" where file names are case-sensitive.
    std::string found;
    for (auto it = fs::directory_iterator(p.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().stem() == p.filename()) {
            std::string candidate = it->path().string();
            if (found.empty() || candidate < found) found = candidate;
        }
    }
    return found;
}

Ref<Object> Resources::Load(std::string_view path, AssetKind kind) {
    auto key = std::make_pair(std::string(path), kind);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end() && it->second) return it->second;
    std::string file = FindFile(path, kind);
    // A miss is not remembered, so a file added later is found by the next call.
    if (file.empty()) return nullptr;
    AssetKind actual = KindOfFile(file);
    if (kind != actual)
        throw AssetError("Resources/" + std::string(path) + " is a " + AssetKindName(actual) +
                         ", not a " + AssetKindName(kind));
    std::vector<uint8_t> bytes;
    std::string error;
    if (!io::ReadFile(file, bytes, &error))
        throw AssetError(file + ": cannot be read (" + error + ")");
    auto obj = detail::DecodeAsset(std::string(path), kind, std::move(bytes), 20, Source());
    // Stored only after decoding succeeds; a throw leaves no entry, and the next Load tries again.
    cache[key] = obj;
    return obj;
}

void Resources::UnloadUnusedAssets() {
    auto& cache = Cache();
    // A count of 1 is the cache's own reference. This is a single pass, so an entry visited before
    // its last other holder is released stays until a later call.
    for (auto it = cache.begin(); it != cache.end();)
        it = !it->second || it->second->refCount() <= 1 ? cache.erase(it) : std::next(it);
}

// Drops only the cache's references. An asset still held elsewhere lives on, and the next Load of
// its path decodes a separate object.
void Resources::UnloadAll() { Cache().clear(); }

namespace detail {
Ref<Object> ResourcesSource::Find(std::string_view name, AssetKind kind) {
    return Resources::Load(name, kind);
}
}  // namespace detail

}  // namespace engine
