#pragma once
// The bundle manifest: every bundle name in build order and their dependencies.

#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class AssetBundleManifest : public Object {
public:
    const char* TypeName() const override { return "AssetBundleManifest"; }
    struct Entry {
        std::string name;
        std::vector<std::string> deps;
    };
    explicit AssetBundleManifest(std::vector<Entry> entries = {}) : entries_(std::move(entries)) {}
    std::vector<std::string> GetAllAssetBundles() const {
        std::vector<std::string> out;
        for (auto& e : entries_) out.push_back(e.name);
        return out;
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace engine
