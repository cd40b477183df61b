#pragma once
// The bundle manifest, the one asset of the main bundle (type "manifest", name
// "assetbundlemanifest"): {"bundles": [{"name": "lua_ui.pakka3d", "deps": ["common.pakka3d"]}]}
// in build order (a bundle after everything it depends on).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

class AssetBundleManifest : public Object {
public:
    const char* TypeName() const override { return "AssetBundleManifest"; }
    struct Entry {
        std::string name;
        std::vector<std::string> deps;
    };
    explicit AssetBundleManifest(std::vector<Entry> entries = {});

    // Throws AssetError naming `source` on malformed JSON, a duplicate or unsafe name, a
    // dependency on an unknown bundle or a dependency cycle.
    static Ref<AssetBundleManifest> FromJson(std::string_view json, const std::string& source);
    std::string ToJson() const;

    // Every bundle name, in manifest order.
    std::vector<std::string> GetAllAssetBundles() const;
    // Direct dependencies as listed; empty for an unknown name.
    std::vector<std::string> GetDirectDependencies(std::string_view name) const;
    // Direct and indirect dependencies, each once, in manifest (build) order; empty for an
    // unknown name.
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace engine
