#pragma once
// A bundle: a ZIP archive whose entry "__bundle.json" lists its assets in order,
// {"assets": [{"name": "assets/prefabs/uiprogresspanel.prefab", "type": "prefab"}, ...]}
// (optional per-asset members: "file" (the ZIP entry, default the name), "size" for fonts).
// Entries may be stored or deflated; any tool may write them.
//
// Asset names are looked up by full name or by file-name part, ignoring case
// ("StartUp.lua.bytes" finds "assets/lua/startup.lua.bytes"). An asset is decoded when first
// loaded and the same object is returned afterwards. Unload(false) releases the bundle and keeps
// what was loaded from it usable; Unload(true) also destroys those objects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

namespace detail {
struct BundleContents;
}
class Texture2D;

class AssetBundle : public Object {
public:
    const char* TypeName() const override { return "AssetBundle"; }

    // `path` may be a "jar:file://PACKAGE!/entry" URL (Android's packaged folder).
    // Null with `error` set ("<file>: <what is wrong>") when the file is missing, is not a ZIP,
    // is truncated, has no valid index, or names an entry that is missing or unsafe.
    static Ref<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static Ref<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string name = "memory",
                                           std::string* error = nullptr);

    // Asset names in index order.
    const std::vector<std::string>& GetAllAssetNames() const;
    bool Contains(std::string_view name) const;
    // Index of the asset `name` (full or file-name part, any case); -1 when absent.
    int Find(std::string_view name) const;
    std::optional<AssetKind> KindOf(std::string_view name) const;

    // The asset as `kind`; null with a log line naming the bundle and the asset when it is
    // absent, of another kind (a picture is no text asset: LoadText reads any entry's bytes),
    // or fails to decode.
    Ref<Object> LoadAsset(std::string_view name, AssetKind kind);
    template <typename T>
    Ref<T> LoadAsset(std::string_view name) {
        return RefCast<T>(LoadAsset(name, AssetKindOf<T>::value));
    }
    // The first asset, as its own kind; null for an empty bundle.
    Ref<Object> mainAsset();
    Ref<Texture2D> MainTexture();
    // The bytes of an asset as text (any kind); nullopt when absent.
    std::optional<std::string> LoadText(std::string_view name);
    std::optional<std::vector<uint8_t>> LoadBytes(std::string_view name);

    // Bundles searched, after this one, for assets that its templates name by reference.
    void SetDependencies(std::vector<Ref<AssetBundle>> deps);

    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const { return !contents_; }
    // Source file path (or the memory name).
    const std::string& path() const { return path_; }
    // Every bundle loaded and not unloaded, in load order.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();

    ~AssetBundle() override;

private:
    AssetBundle(std::string path, std::shared_ptr<detail::BundleContents> contents);
    std::string path_;
    std::shared_ptr<detail::BundleContents> contents_;
    std::vector<std::string> names_;
};

}  // namespace engine
