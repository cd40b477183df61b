#pragma once
// Helpers for building UI from code.

#include <climits>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class UITools {
public:
    // A new child object of `parent` (local identity, the parent's layer).
    static GameObject* AddChild(GameObject* parent);
    // A copy of `prefab` (a template, or a live object to copy) as a new child of `parent`, with
    // local identity and the parent's layer (unparented without a parent). Throws when there is
    // no template or the copy fails, naming why.
    static GameObject* AddChild(GameObject* parent, Object* prefab);
    // A widget of kind T on a new child object, drawn above the parent's widgets.
    template <typename T>
    static T* AddWidget(GameObject* go, int depth = INT32_MIN) {
        GameObject* child = AddChild(go);
        if (!child) return nullptr;
        T* w = child->AddComponent<T>();
        child->setName(w->TypeName());
        w->setDepth(depth == INT32_MIN ? CalculateNextDepth(go) : depth);
        return w;
    }
    // One more than the highest widget depth at or below `go`.
    static int CalculateNextDepth(GameObject* go);
    // Detaches a scene object from its parent, then destroys it at the end of the frame; any
    // other engine object is just destroyed.
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj);
    static void SetActive(GameObject* go, bool state);
    // "UI_Root/Panel/title": the object's path from its root, as GameObject.Find takes it.
    static std::string GetPath(const GameObject& go);
};

}  // namespace engine
