#pragma once
// Internal: the parsed template tree. Component values point into `doc`, which owns them.

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/asset/AssetSource.h"
#include "engine/core/Math.h"

namespace engine::detail {

struct PrefabNode {
    struct Comp {
        std::string type;
        bool enabled = true;
        const rapidjson::Value* json = nullptr;
    };
    std::string name;
    bool active = true;
    int layer = 0;
    std::string tag;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    std::vector<Comp> components;
    std::vector<PrefabNode> children;
};

struct PrefabData {
    rapidjson::Document doc;
    PrefabNode root;
    size_t count = 0;
};

// What a FieldReader needs while a copy is being built.
struct ReadState {
    std::string templateName;
    class engine::GameObject* root = nullptr;
    std::shared_ptr<AssetSource> source;
};

// A field reader's complaint; Instantiate adds the template, object path and type.
struct FieldFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    // A value of the wrong type or an unknown name: logged, and the rest of the template loads.
    // Anything else (a missing asset, a bad path) fails the copy.
    bool ofValue = false;
};

}  // namespace engine::detail
