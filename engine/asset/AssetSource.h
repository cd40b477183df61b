#pragma once
// Internal: where a template's asset references are looked up, and the shared contents of an
// open bundle (kept alive by templates loaded from it after the bundle itself is unloaded).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/asset/Asset.h"

struct zip;

namespace engine::detail {

struct AssetSource {
    virtual ~AssetSource() = default;
    // Null when the name is unknown here; throws AssetError when it is known but unusable
    // (another kind, bad data).
    virtual Ref<Object> Find(std::string_view name, AssetKind kind) = 0;
    virtual std::string Describe() const = 0;
};

struct BundleEntry {
    std::string name;  // as listed
    std::string file;  // the ZIP entry
    AssetKind kind = AssetKind::Text;
    int fontSize = 20;
    int64_t zipIndex = -1;
};

struct BundleContents : AssetSource, std::enable_shared_from_this<BundleContents> {
    ~BundleContents() override;
    Ref<Object> Find(std::string_view name, AssetKind kind) override;
    std::string Describe() const override { return path; }

    int Lookup(std::string_view name) const;
    // Lookup, then a trailing part of an asset path with or without extension (references).
    int LookupReference(std::string_view name) const;
    std::vector<uint8_t> ReadEntry(const BundleEntry& e);  // throws AssetError
    // The asset at `index` as `kind` (cached); throws AssetError.
    Ref<Object> Load(int index, AssetKind kind);
    void DestroyLoaded();
    void ReleaseTemplates();

    std::string path;
    std::vector<uint8_t> bytes;  // the archive (libzip reads it in place)
    zip* archive = nullptr;
    std::vector<BundleEntry> entries;
    std::unordered_map<std::string, int> byFullName;  // lower case
    std::unordered_map<std::string, int> byFileName;  // lower-case file-name part, first wins
    std::map<std::pair<int, AssetKind>, Ref<Object>> loaded;
    std::vector<std::weak_ptr<BundleContents>> dependencies;
};

// Built-in Resources: names are Resources paths.
struct ResourcesSource : AssetSource {
    Ref<Object> Find(std::string_view name, AssetKind kind) override;
    std::string Describe() const override { return "Resources"; }
};

// Decodes one asset's bytes. `source` resolves what the asset itself names (an atlas's
// texture, a template's fields). Throws AssetError naming `name`.
Ref<Object> DecodeAsset(const std::string& name, AssetKind kind, std::vector<uint8_t> data,
                        int fontSize, const std::shared_ptr<AssetSource>& source);

std::string ToLower(std::string_view s);
std::string_view FileNamePart(std::string_view path);

}  // namespace engine::detail
