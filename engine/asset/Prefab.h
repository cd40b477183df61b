#pragma once
// A template (prefab): a parsed tree of objects with components, as stored in a bundle or in the
// built-in Resources folder. Not part of any scene; Instantiate makes live copies of it.
//
// JSON: {"name", "active", "layer", "tag", "transform": {"position": [x,y,z], "rotation":
// [x,y,z] (Euler degrees), "scale": [x,y,z]}, "components": [{"type": "UILabel", ...}],
// "children": [...]}; every member but "name" is optional.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

class Atlas;
namespace detail {
struct PrefabData;
struct AssetSource;
}  // namespace detail

class Prefab : public Object {
public:
    const char* TypeName() const override { return "GameObject"; }

    // Parses template JSON. `source` finds the assets its fields name (null: none can be
    // found). Throws AssetError naming `name` on malformed JSON or a component type that is not
    // registered.
    static Ref<Prefab> FromJson(std::string name, std::string_view json,
                                std::shared_ptr<detail::AssetSource> source = nullptr);

    // The root object's name (the copy is named like it).
    const std::string& rootName() const;
    // Component type names on the root object, in order.
    std::vector<std::string> RootComponentTypes() const;
    // The atlas of a root "UIAtlas" component (its "atlas" member), null when there is none.
    Ref<Atlas> GetAtlas() const;
    // Number of objects in the tree.
    size_t objectCount() const;

    const detail::PrefabData& data() const { return *data_; }
    const std::shared_ptr<detail::AssetSource>& source() const { return source_; }
    ~Prefab() override;

private:
    Prefab(std::string name, std::unique_ptr<detail::PrefabData> data,
           std::shared_ptr<detail::AssetSource> source);
    std::unique_ptr<detail::PrefabData> data_;
    std::shared_ptr<detail::AssetSource> source_;
};

}  // namespace engine
