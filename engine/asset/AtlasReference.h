#pragma once
// The component a template carries to stand for a sprite atlas ({"type": "UIAtlas", "atlas":
// "<atlas asset>"}); effect atlases are fetched through such templates. Built into the
// component registry; the UI toolkit may register its own "UIAtlas" in its place.

#include "engine/asset/Atlas.h"
#include "engine/core/Component.h"

namespace engine {

class AtlasReference : public Component {
public:
    const char* TypeName() const override { return "UIAtlas"; }
    Ref<Atlas> atlas;
};

}  // namespace engine
