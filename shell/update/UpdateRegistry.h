#pragma once
// The start-up UI's template plumbing: registering the panel and tip components with the
// template registry, and instantiating a start-up template from its packaged bundle with the
// built-in resource as fallback.

#include <string>

#include "engine/core/GameObject.h"

namespace engine {
class ComponentRegistry;
}

void RegisterUpdateComponents(engine::ComponentRegistry& registry);

// The first asset of the bundle file `bundleFile` in the packaged folder, else the built-in
// template `builtin`; null (with a log line) when neither can be instantiated.
engine::Ref<engine::GameObject> InstantiateStartupTemplate(const std::string& bundleFile,
                                                           const std::string& builtin,
                                                           engine::Transform* parent);
