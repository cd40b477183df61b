/*
 * Creates, copies, orders and removes scene objects on behalf of UI code. Both AddChild forms end
 * in the same placement steps and hand back a plain pointer, while the local Ref covers only the
 * set-up. The remaining helpers keep no state and mostly accept null quietly; the copying AddChild
 * is the one that throws.
 */
#include "engine/ui/UITools.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/asset/Instantiate.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

GameObject* UITools::AddChild(GameObject* parent) {
    Scene* s = parent ? parent->scene() : Scene::Current();
    Ref<GameObject> go = GameObject::Create("GameObject", s);
    if (parent) {
        go->transform()->SetParent(parent->transform(), false);
        go->setLayer(parent->layer());
    }
    // Set after parenting, because local values are relative to whatever parent the object has by
    // then.
    go->transform()->setLocalPosition({0, 0, 0});
    go->transform()->setLocalScale({1, 1, 1});
    return go.get();  // the scene keeps it
}

GameObject* UITools::AddChild(GameObject* parent, Object* prefab) {
    if (!prefab || prefab->destroyed()) throw std::invalid_argument("the template is nil");
    std::string error;
    // Instantiate reports failure by a null result with an optional reason in error; an empty
    // reason gets a general text in the exception.
    Ref<GameObject> go = Instantiate(prefab, nullptr, &error);
    if (!go)
        throw std::runtime_error("cannot copy " + prefab->name() + ": " +
                                 (error.empty() ? "not a template or a scene object" : error));
    if (parent) {
        go->transform()->SetParent(parent->transform(), false);
        go->setLayer(parent->layer());
    }
    go->transform()->setLocalPosition({0, 0, 0});
    go->transform()->setLocalScale({1, 1, 1});
    return go.get();
}

int UITools::CalculateNextDepth(GameObject* go) {
    if (!go) return 0;
    // Starting at -1 makes the result 0 when there are no widgets, and also when all depths are
    // negative: a highest depth of -5 still gives 0, while 7 gives 8.
    int depth = -1;
    for (UIWidget* w : go->GetComponentsInChildren<UIWidget>(true))
        depth = std::max(depth, w->depth());
    return depth + 1;
}

void UITools::Destroy(Object* obj) {
    if (!obj || obj->destroyed()) return;
    // Only a GameObject has a place in the hierarchy to leave; components and other objects go to
    // the engine's own Destroy below.
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        // Detached at once so that the parent's children and layouts no longer see it this frame.
        go->transform()->SetParent(nullptr, false);
        go->scene()->Destroy(go);
        return;
    }
    engine::Destroy(obj);
}

void UITools::DestroyImmediate(Object* obj) {
    if (!obj || obj->destroyed()) return;
    engine::DestroyImmediate(obj);
}

void UITools::SetActive(GameObject* go, bool state) {
    if (go) go->SetActive(state);
}

std::string UITools::GetPath(const GameObject& go) {
    std::vector<const Transform*> chain;
    // Collected from the object up to its root, then read backwards so that the root's name comes
    // first.
    for (const Transform* t = go.transform(); t; t = t->parent()) chain.push_back(t);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        const GameObject* on = (*it)->gameObject();
        path += on ? on->name() : std::string("?");
    }
    return path;
}

}  // namespace engine
