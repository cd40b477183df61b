#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const { return go_ ? go_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && go_ && go_->activeInHierarchy() && !destroyed();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Refresh();
    if (go_ && !destroyed()) go_->scene()->ActivationChanged(this);
}

TaskHandle Component::StartCoroutine(Task task, std::string name) {
    Scene* s = go_ ? go_->scene() : Scene::Current();
    return s->tasks().Start(std::move(task), this, std::move(name));
}

void Component::StopAllCoroutines() {
    if (go_) go_->scene()->tasks().StopOwner(this);
}

}  // namespace engine
