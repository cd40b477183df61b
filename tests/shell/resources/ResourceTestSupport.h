#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "shell/resources/ResourceManager.h"

namespace resource_test {

// Makes `scene` current and gives it the boot object, which carries the ResourceManager.
inline ResourceManager* BootResourceManager(engine::Scene& scene,
                                            engine::Ref<engine::GameObject>& boot) {
    scene.MakeCurrent();
    boot = engine::GameObject::Create("GameManager");
    return boot->AddComponent<ResourceManager>();
}

}  // namespace resource_test
