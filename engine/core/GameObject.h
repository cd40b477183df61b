#pragma once
// A scene object: name, own active flag, render layer, a Transform and ordered components.
// Created through GameObject::Create (joins the current scene).

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
public:
    // Creates an active object at the scene root of `scene` (default: the current scene).
    static Ref<GameObject> Create(std::string name = "GameObject", Scene* scene = nullptr);
    // Active object by name, or by path "a/b" (a leading "/" anchors at a root).
    static GameObject* Find(std::string_view nameOrPath);

    ~GameObject() override;
    const char* TypeName() const override { return "GameObject"; }

    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Destroy was called; the object goes at the end of the frame.
    bool destroyQueued() const { return destroyQueued_; }
    void SetActive(bool active);
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }
    std::string tag;

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        T* c = new T(std::forward<Args>(args)...);
        Attach(c);
        return c;
    }
    // Attaches a component made elsewhere (the component registry's factories).
    void Attach(Component* c);
    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // By class name as TypeName() gives it.
    Component* GetComponentByName(std::string_view typeName) const;
    const std::vector<Ref<Component>>& components() const { return components_; }

    // Calls the named message operation on every component that lists it; false if none did.
    bool SendMessage(std::string_view method, const std::string& text = {});

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    GameObject(std::string name, Scene* scene);
    void UpdateActiveInHierarchy(bool parentActive);

    Scene* scene_;
    Transform* transform_;
    std::vector<Ref<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyQueued_ = false;
    uint32_t componentEdits_ = 0;  // counts removals from components_ (walks by index check it)
    int layer_ = 0;
    size_t sceneIndex_ = SIZE_MAX;
};

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (includeInactive || activeInHierarchy_)
        if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->children())
        if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (includeInactive || activeInHierarchy_) out = GetComponents<T>();
    for (Transform* c : transform_->children()) {
        auto sub = c->gameObject()->GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

template <typename T>
T* Component::GetComponent() const {
    return go_ ? go_->GetComponent<T>() : nullptr;
}
template <typename T, typename... Args>
T* Component::AddComponent(Args&&... args) {
    return go_ ? go_->AddComponent<T>(std::forward<Args>(args)...) : nullptr;
}

}  // namespace engine
