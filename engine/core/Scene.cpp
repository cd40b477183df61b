#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace {
Scene* gCurrentScene = nullptr;

void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform()->children()) CollectSubtree(t->gameObject(), out);
}
}  // namespace

Scene::Scene() {
    if (!gCurrentScene) gCurrentScene = this;
}

Scene::~Scene() {
    Clear();
    if (gCurrentScene == this) gCurrentScene = nullptr;
}

Scene* Scene::Current() { return gCurrentScene; }
void Scene::MakeCurrent() { gCurrentScene = this; }

void Destroy(Object* obj) {
    if (Scene* s = Scene::Current()) s->Destroy(obj);
}
void DestroyImmediate(Object* obj) {
    if (Scene* s = Scene::Current()) s->DestroyImmediate(obj);
}

void Scene::Register(GameObject* go) {
    go->sceneIndex_ = objects_.size();
    objects_.emplace_back(go);
    roots_.push_back(go);
}

void Scene::SetRoot(GameObject* go, bool root) {
    auto it = std::find(roots_.begin(), roots_.end(), go);
    if (root && it == roots_.end()) roots_.push_back(go);
    if (!root && it != roots_.end()) roots_.erase(it);
}

void Scene::OnAttached(Component* c) {
    c->updateSlot_ = updateList_.size();
    updateList_.push_back(c);
    ++liveUpdates_;
    if (batchDepth_ > 0) {
        batched_.push_back(c);
    } else {
        Wake(c);
    }
}

void Scene::Wake(Component* c) {
    if (c->awoken_ || c->destroyed() || !c->go_->activeInHierarchy_) return;
    Ref<Component> keep(c);
    c->awoken_ = true;
    c->Awake();
    if (c->destroyed()) return;
    if (c->enabled_ && c->go_->activeInHierarchy_ && !c->enableCalled_) {
        c->enableCalled_ = true;
        c->OnEnable();
    }
    if (!c->started_) pendingStart_.push_back(keep);
}

void Scene::ActivationChanged(Component* c) {
    if (c->destroyed() || (batchDepth_ > 0 && !c->awoken_)) return;
    bool goActive = c->go_->activeInHierarchy_;
    if (goActive && !c->awoken_) {
        Wake(c);
        return;
    }
    bool should = goActive && c->enabled_ && c->awoken_;
    Ref<Component> keep(c);
    if (should && !c->enableCalled_) {
        c->enableCalled_ = true;
        c->OnEnable();
        if (!c->started_) pendingStart_.push_back(keep);
    } else if (!should && c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
}

Scene::AwakeBatch::AwakeBatch(Scene& s) : s_(s) { ++s_.batchDepth_; }
Scene::AwakeBatch::~AwakeBatch() {
    if (--s_.batchDepth_ > 0) return;
    auto list = std::move(s_.batched_);
    s_.batched_.clear();
    for (Component* c : list) s_.Wake(c);
}

GameObject* Scene::FindObject(std::string_view nameOrPath, bool activeOnly) const {
    auto usable = [&](GameObject* g) {
        return !g->destroyed() && (!activeOnly || g->activeInHierarchy());
    };
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        bool anchored = slash == 0;
        std::string_view rest = anchored ? nameOrPath.substr(1) : nameOrPath;
        slash = rest.find('/');
        std::string_view first = rest.substr(0, slash);
        std::string_view tail = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
        auto tryFrom = [&](GameObject* g) -> GameObject* {
            if (g->name() != first) return nullptr;
            Transform* t = g->transform()->Find(tail);
            return t && usable(t->gameObject()) ? t->gameObject() : nullptr;
        };
        for (GameObject* r : roots_)
            if (GameObject* hit = tryFrom(r)) return hit;
        if (!anchored)
            for (auto& g : objects_)
                if (GameObject* hit = tryFrom(g.get())) return hit;
        return nullptr;
    }
    GameObject* inactive = nullptr;
    for (auto& g : objects_) {
        if (g->destroyed() || g->name() != nameOrPath) continue;
        if (g->activeInHierarchy()) return g.get();
        if (!inactive) inactive = g.get();
    }
    return activeOnly ? nullptr : inactive;
}

bool Scene::SendMessage(std::string_view objectName, std::string_view method,
                        const std::string& text) {
    GameObject* go = FindObject(objectName);
    if (!go) {
        Log::Warning("SendMessage: no object named " + std::string(objectName));
        return false;
    }
    if (!go->SendMessage(method, text)) {
        Log::Warning("SendMessage " + std::string(method) + " has no receiver on " +
                     std::string(objectName));
        return false;
    }
    return true;
}

void Scene::Destroy(Object* obj) {
    if (!obj || obj->destroyed()) return;
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        if (go->destroyQueued_) return;
        go->destroyQueued_ = true;
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
        if (c->destroyQueued_) return;
        c->destroyQueued_ = true;
    }
    destroyQueue_.emplace_back(obj);
}

void Scene::DestroyImmediate(Object* obj) {
    if (!obj || obj->destroyed()) return;
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        DestroyNow(go);
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
        DestroyNow(c);
    }
}

void Scene::ProcessDestroyQueue() {
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& o : queue) DestroyImmediate(o.get());
    }
    if (updateList_.size() > 64 && liveUpdates_ < updateList_.size() / 2) {
        std::vector<Component*> kept;
        kept.reserve(liveUpdates_);
        for (Component* c : updateList_) {
            if (!c) continue;
            c->updateSlot_ = kept.size();
            kept.push_back(c);
        }
        updateList_.swap(kept);
    }
}

void Scene::DestroyNow(Component* c) {
    if (c->destroyed()) return;
    if (dynamic_cast<Transform*>(c)) {
        DestroyNow(c->go_);
        return;
    }
    Ref<Component> keep(c);
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
    tasks_.StopOwner(c);
    c->markDestroyed();
    if (c->updateSlot_ < updateList_.size() && updateList_[c->updateSlot_] == c) {
        updateList_[c->updateSlot_] = nullptr;
        --liveUpdates_;
    }
    auto& comps = c->go_->components_;
    comps.erase(std::remove_if(comps.begin(), comps.end(), [&](auto& r) { return r.get() == c; }),
                comps.end());
}

void Scene::DestroyNow(GameObject* root) {
    if (root->destroyed()) return;
    Ref<GameObject> keep(root);
    std::vector<GameObject*> all;
    CollectSubtree(root, all);
    std::vector<Ref<GameObject>> hold(all.begin(), all.end());
    for (GameObject* go : all) {
        auto comps = go->components_;
        for (auto& c : comps) {
            if (c->enableCalled_ && !c->destroyed()) {
                c->enableCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (GameObject* go : all) {
        auto comps = go->components_;
        for (auto& c : comps)
            if (c->awoken_ && !c->destroyed() && !dynamic_cast<Transform*>(c.get())) c->OnDestroy();
    }
    root->transform_->DetachFromParent();
    for (GameObject* go : all) {
        for (auto& c : go->components_) {
            tasks_.StopOwner(c.get());
            c->markDestroyed();
            if (c->updateSlot_ < updateList_.size() && updateList_[c->updateSlot_] == c.get()) {
                updateList_[c->updateSlot_] = nullptr;
                --liveUpdates_;
            }
        }
        go->markDestroyed();
        size_t i = go->sceneIndex_;
        if (i < objects_.size() && objects_[i].get() == go) {
            if (i + 1 != objects_.size()) {
                objects_[i] = std::move(objects_.back());
                objects_[i]->sceneIndex_ = i;
            }
            objects_.pop_back();
        }
        go->sceneIndex_ = SIZE_MAX;
    }
    // Children keep their links so a held reference still shows the old tree; the root is out.
}

void Scene::Clear() {
    while (!roots_.empty()) DestroyNow(roots_.back());
    destroyQueue_.clear();
    pendingStart_.clear();
    tasks_.StopAll();
}

void Scene::RunStarts() {
    bool progress = true;
    while (progress && !pendingStart_.empty()) {
        progress = false;
        auto list = std::move(pendingStart_);
        pendingStart_.clear();
        std::vector<Ref<Component>> waiting;
        for (auto& c : list) {
            if (c->destroyed() || c->started_) continue;
            if (!c->isActiveAndEnabled()) {
                waiting.push_back(c);
                continue;
            }
            c->started_ = true;
            progress = true;
            c->Start();
        }
        waiting.insert(waiting.end(), pendingStart_.begin(), pendingStart_.end());
        pendingStart_ = std::move(waiting);
    }
}

#define SHELL_FOR_EACH_RUNNING(call)                                                     \
    size_t n = updateList_.size();                                                       \
    for (size_t i = 0; i < n; ++i) {                                                     \
        Component* c = updateList_[i];                                                   \
        if (c && c->started_ && c->enabled_ && c->go_->activeInHierarchy_) c->call;      \
    }

void Scene::RunUpdate() { SHELL_FOR_EACH_RUNNING(Update()) }
void Scene::RunLateUpdate() { SHELL_FOR_EACH_RUNNING(LateUpdate()) }
void Scene::RunFixedUpdate() { SHELL_FOR_EACH_RUNNING(FixedUpdate()) }
void Scene::RunOnGUI() { SHELL_FOR_EACH_RUNNING(OnGUI()) }
#undef SHELL_FOR_EACH_RUNNING

void Scene::BroadcastFocus(bool focus) {
    size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updateList_[i];
        if (c && c->awoken_ && c->isActiveAndEnabled()) c->OnApplicationFocus(focus);
    }
}

void Scene::BroadcastQuit() {
    size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updateList_[i];
        if (c && c->awoken_ && c->go_->activeInHierarchy_) c->OnApplicationQuit();
    }
}

}  // namespace engine
