#include "engine/core/GameObject.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Core};
}  // namespace

namespace engine {

GameObject::GameObject(std::string name, Scene* scene) : Object(std::move(name)), scene_(scene) {
    transform_ = new Transform();
    transform_->go_ = this;
    transform_->awoken_ = transform_->started_ = true;
    components_.emplace_back(transform_);
}

GameObject::~GameObject() = default;

Ref<GameObject> GameObject::Create(std::string name, Scene* scene) {
    if (!scene) scene = Scene::Current();
    Ref<GameObject> go(new GameObject(std::move(name), scene));
    scene->Register(go.get());
    return go;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    Scene* s = Scene::Current();
    return s ? s->FindObject(nameOrPath, true) : nullptr;
}

void GameObject::Attach(Component* c) {
    Ref<Component> keep(c);
    c->go_ = this;
    components_.push_back(keep);
    scene_->OnAttached(c);
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
    for (auto& c : components_)
        if (!c->destroyed() && typeName == c->TypeName()) return c.get();
    return nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || destroyed()) return;
    activeSelf_ = active;
    Transform* p = transform_->parent();
    UpdateActiveInHierarchy(p ? p->gameObject()->activeInHierarchy() : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    // A step may destroy this object; its lists are read after the steps.
    Ref<GameObject> keep(this);
    bool now = parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        // By index, without a copy: a step may add components (appended, and visiting them
        // changes nothing) or destroy some (the list closes up: the walk starts again, and the
        // ones already brought in step run nothing twice).
        for (size_t i = 0; i < components_.size(); ++i) {
            uint32_t edits = componentEdits_;
            Component* c = components_[i].get();
            if (!c->destroyed()) scene_->ActivationChanged(c);
            if (componentEdits_ != edits) i = SIZE_MAX;  // wraps to 0
        }
    }
    if (destroyed()) return;  // its whole subtree went with it
    // The same for the children: one moved away, destroyed or reordered by a step restarts the
    // walk; a child already visited is in step and the second visit only walks it.
    Transform* t = transform_;
    for (size_t i = 0; i < t->children_.size(); ++i) {
        uint32_t edits = t->childEdits_;
        t->children_[i]->gameObject()->UpdateActiveInHierarchy(activeInHierarchy_);
        if (t->childEdits_ != edits) i = SIZE_MAX;
    }
}

bool GameObject::SendMessage(std::string_view method, const std::string& text) {
    bool handled = false;
    auto comps = components_;
    for (auto& c : comps) {
        if (c->destroyed()) continue;
        for (const auto& e : c->Messages()) {
            if (e.method == method) {
                handled = true;
                try {
                    e.fn(*c, text);
                } catch (const std::exception& ex) {
                    kLog.Error("{}.{} failed: {}", c->TypeName(), method, ex.what());
                }
            }
        }
    }
    return handled;
}

}  // namespace engine
