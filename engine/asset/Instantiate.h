#pragma once
// Live copies of templates and of scene objects. The whole tree (objects, transforms, components
// and their fields) is built inside Scene::AwakeBatch, so no Awake or OnEnable runs before the
// copy is complete; references between objects of the copied tree point into the copy.

#include <string>

#include "engine/asset/Prefab.h"
#include "engine/core/GameObject.h"

namespace engine {

// The copy is named like the template root + "(Clone)". Null (and `error` set, one log line) when a
// component type is not registered or a field names a missing asset or object; nothing of the
// failed copy is left in the scene.
Ref<GameObject> Instantiate(const Prefab& prefab, Transform* parent = nullptr,
                            std::string* error = nullptr);
// Copies `original` with its children; the copy is named original's name + "(Clone)".
// Components without a registry entry are not copied (logged once per type).
Ref<GameObject> Instantiate(const GameObject& original, Transform* parent = nullptr,
                            std::string* error = nullptr);
// Either of the above by what `original` is (scripts pass both); null for other objects.
Ref<GameObject> Instantiate(Object* original, Transform* parent = nullptr,
                            std::string* error = nullptr);

}  // namespace engine
