/*
 * Keeps the live game objects and their components, and takes each component through waking,
 * starting, its frame steps and its end. An attached component enters the step lists and wakes at
 * once or when its batch closes; Wake queues it for RunStarts, and only a started component is
 * called by RunStep. Destruction is immediate or queued for ProcessDestroyQueue. Callbacks may
 * attach, disable or destroy things at any point, so the code holds references across them and
 * checks state again afterwards. Removed components leave null slots, and the lists are compacted
 * only in ProcessDestroyQueue, which therefore must not run during a step.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Core};
}  // namespace

namespace engine {

namespace {
// Not owned. The free Destroy and DestroyImmediate act on this scene and do nothing while it is
// null.
Scene* gCurrentScene = nullptr;

// An exception thrown by a component's step ends that step only: it is logged and the frame
// goes on, as scripts and content errors must never take the process down.
template <typename F>
void Guard(Component* c, const char* step, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        kLog.Error("{}.{} failed: {}", c->TypeName(), step, e.what());
    } catch (...) {
        kLog.Error("{}.{} failed", c->TypeName(), step);
    }
}

// Lists a parent before its children, depth first: A with children B and D, where B has child C,
// gives A, B, C, D. The pointers are plain, so DestroyNow takes references before it runs any
// callback.
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform()->children()) CollectSubtree(t->gameObject(), out);
}
}  // namespace

Scene::Scene() {
    // Only the first scene takes the place by itself; a later one needs MakeCurrent.
    if (!gCurrentScene) gCurrentScene = this;
    tasks_.SetErrorHandler([](const std::string& task, const std::string& what) {
        kLog.Error("task {} failed: {}", (task.empty() ? std::string("<unnamed>") : task), what);
    });
}

Scene::~Scene() {
    // Runs before the current pointer is reset, so OnDestroy code that calls the free Destroy
    // still reaches this scene if it is the current one.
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
    // The stored index lets DestroyNow remove the object without a search. Each object starts out
    // as a root, until SetRoot takes it out.
    go->sceneIndex_ = objects_.size();
    objects_.emplace_back(go);
    roots_.push_back(go);
}

void Scene::SetRoot(GameObject* go, bool root) {
    // Searched from the back: new and recently moved objects sit there, and Clear() pops.
    auto it = std::find(roots_.rbegin(), roots_.rend(), go);
    if (root && it == roots_.rend()) roots_.push_back(go);
    // A reverse iterator's base() is one element further on, so it is advanced first. With A, B, C
    // and a match on B, it.base() is C and std::next(it).base() is B.
    if (!root && it != roots_.rend()) roots_.erase(std::next(it).base());
}

// Folds the conditions into one flag, so that RunStep tests a single bool per component. It must
// be called again whenever one of them changes; started_ is among them, so no step runs before
// Start.
void Component::Refresh() {
    running_ = started_ && enabled_ && go_ && go_->activeInHierarchy_ && !destroyed();
}

void Scene::OnAttached(Component* c) {
    // Every component goes into all four lists at first; RunStep drops it from those its class
    // does not use. The slot numbers let Unlist find it directly.
    for (int s = 0; s < 4; ++s) {
        c->slots_[s] = static_cast<uint32_t>(steps_[s].size());
        steps_[s].push_back(c);
        ++liveSteps_[s];
    }
    c->allSlot_ = static_cast<uint32_t>(all_.size());
    all_.push_back(c);
    ++liveAll_;
    if (batchDepth_ > 0) {
        batched_.emplace_back(c);
    } else {
        Wake(c);
    }
}

// Does nothing for a component on an inactive object; ActivationChanged calls this again once the
// object is active.
void Scene::Wake(Component* c) {
    if (c->awoken_ || c->destroyed() || !c->go_->activeInHierarchy_) return;
    Ref<Component> keep(c);
    // Set before the callback, so that a nested call from within Awake cannot run Awake twice.
    c->awoken_ = true;
    Guard(c, "Awake", [&] { c->Awake(); });
    if (c->destroyed()) return;
    // Awake may have changed the activation and had OnEnable called already through
    // ActivationChanged; enableCalled_ prevents a second call.
    if (c->enabled_ && c->go_->activeInHierarchy_ && !c->enableCalled_) {
        c->enableCalled_ = true;
        c->Refresh();
        Guard(c, "OnEnable", [&] { c->OnEnable(); });
    }
    // Queued even when disabled: RunStarts keeps it waiting until it is active and enabled.
    if (!c->started_) pendingStart_.push_back(keep);
}

void Scene::ActivationChanged(Component* c) {
    // Inside a batch a component that has not woken is left alone, since the end of the batch
    // wakes it.
    if (c->destroyed() || (batchDepth_ > 0 && !c->awoken_)) return;
    bool goActive = c->go_->activeInHierarchy_;
    if (goActive && !c->awoken_) {
        Wake(c);
        return;
    }
    // Comparing the wanted state with enableCalled_ keeps OnEnable and OnDisable strictly paired.
    // Disabling twice calls OnDisable once: the second time enableCalled_ is already false.
    bool should = goActive && c->enabled_ && c->awoken_;
    c->Refresh();
    Ref<Component> keep(c);
    if (should && !c->enableCalled_) {
        c->enableCalled_ = true;
        Guard(c, "OnEnable", [&] { c->OnEnable(); });
        // The component may be in the queue already; RunStarts skips an entry whose component has
        // started.
        if (!c->started_) pendingStart_.push_back(keep);
    } else if (!should && c->enableCalled_) {
        c->enableCalled_ = false;
        Guard(c, "OnDisable", [&] { c->OnDisable(); });
    }
}

Scene::AwakeBatch::AwakeBatch(Scene& s) : s_(s) { ++s_.batchDepth_; }
// Only the outermost of nested batches wakes anything. The list is moved out first, because an
// Awake may open a batch of its own and fill batched_ again.
Scene::AwakeBatch::~AwakeBatch() {
    if (--s_.batchDepth_ > 0) return;
    auto list = std::move(s_.batched_);
    s_.batched_.clear();
    for (auto& c : list) s_.Wake(c.get());
}

GameObject* Scene::FindObject(std::string_view nameOrPath, bool activeOnly) const {
    auto usable = [&](GameObject* g) {
        return !g->destroyed() && (!activeOnly || g->activeInHierarchy());
    };
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        // A leading slash limits the search to roots: "/a/b/c" looks for a root "a" and then "b/c"
        // below it. Without the slash, roots are tried first and then every object.
        bool anchored = slash == 0;
        std::string_view rest = anchored ? nameOrPath.substr(1) : nameOrPath;
        slash = rest.find('/');
        std::string_view first = rest.substr(0, slash);
        std::string_view tail = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
        // A candidate that lacks the tail, or whose target is not usable, gives null and the
        // search goes on, so several objects may share the first name.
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
    // An active match returns at once, while the first inactive one is only remembered. "First"
    // means the order of objects_, which changes when DestroyNow fills a gap with the last object.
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
    // Inactive objects are found too, when no active one has the name.
    GameObject* go = FindObject(objectName);
    if (!go) {
        kLog.Warning("SendMessage: no object named {}", objectName);
        return false;
    }
    if (!go->SendMessage(method, text)) {
        kLog.Warning("SendMessage {} has no receiver on {}", method, objectName);
        return false;
    }
    return true;
}

void Scene::Destroy(Object* obj) {
    if (!obj || obj->destroyed()) return;
    // A transform stands for its whole game object.
    if (auto* t = dynamic_cast<Transform*>(obj)) obj = t->gameObject();
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        // The flag keeps repeated requests out of the queue. Other kinds of object may be queued
        // twice, and DestroyImmediate ignores the second entry.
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
    } else {
        obj->markDestroyed();  // an asset (texture, clip...): its holders now see it as gone
    }
}

void Scene::ProcessDestroyQueue() {
    // OnDisable and OnDestroy may queue more objects. They land in the emptied queue and are
    // handled by the next round of this same call.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& o : queue) DestroyImmediate(o.get());
    }
    for (int st = 0; st < 4; ++st) {
        auto& list = steps_[st];
        // Compacts only a list of more than 64 slots with under half in use: of 100 slots, 49 live
        // ones trigger it and 50 do not. Order is kept, and each slot number is rewritten to
        // match.
        if (list.size() <= 64 || liveSteps_[st] >= list.size() / 2) continue;
        std::vector<Component*> kept;
        kept.reserve(liveSteps_[st]);
        for (Component* c : list) {
            if (!c) continue;
            c->slots_[st] = static_cast<uint32_t>(kept.size());
            kept.push_back(c);
        }
        list.swap(kept);
    }
    if (all_.size() > 64 && liveAll_ < all_.size() / 2) {
        all_.erase(std::remove(all_.begin(), all_.end(), nullptr), all_.end());
        for (size_t i = 0; i < all_.size(); ++i) all_[i]->allSlot_ = static_cast<uint32_t>(i);
    }
}

// Nulls the slot instead of erasing it, so the other slot numbers and a running RunStep loop stay
// valid. The check on the slot makes a repeated call harmless and keeps the live count right.
void Scene::Unlist(Component* c, int step) {
    uint32_t slot = c->slots_[step];
    if (slot < steps_[step].size() && steps_[step][slot] == c) {
        steps_[step][slot] = nullptr;
        --liveSteps_[step];
    }
    c->slots_[step] = UINT32_MAX;
}

void Scene::Unlist(Component* c) {
    for (int st = 0; st < 4; ++st) Unlist(c, st);
    if (c->allSlot_ < all_.size() && all_[c->allSlot_] == c) {
        all_[c->allSlot_] = nullptr;
        --liveAll_;
    }
    c->allSlot_ = UINT32_MAX;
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
        Guard(c, "OnDisable", [&] { c->OnDisable(); });
    }
    // A component that never woke gets no OnDestroy.
    if (c->awoken_) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    // Stopped after the callbacks, so that tasks started in them end as well.
    tasks_.StopOwner(c);
    c->markDestroyed();
    c->running_ = false;
    Unlist(c);
    auto& comps = c->go_->components_;
    ++c->go_->componentEdits_;
    comps.erase(std::remove_if(comps.begin(), comps.end(), [&](auto& r) { return r.get() == c; }),
                comps.end());
}

// Works in separate passes over the whole subtree: every OnDisable, then every OnDestroy, and only
// then the teardown. Callbacks thus run before this call marks any part of the tree as destroyed.
void Scene::DestroyNow(GameObject* root) {
    if (root->destroyed()) return;
    Ref<GameObject> keep(root);
    std::vector<GameObject*> all;
    CollectSubtree(root, all);
    std::vector<Ref<GameObject>> hold(all.begin(), all.end());
    for (GameObject* go : all) {
        // A copy, since a callback may add or remove components while the loop runs.
        auto comps = go->components_;
        for (auto& c : comps) {
            if (c->enableCalled_ && !c->destroyed()) {
                c->enableCalled_ = false;
                Guard(c.get(), "OnDisable", [&] { c->OnDisable(); });
            }
        }
    }
    for (GameObject* go : all) {
        auto comps = go->components_;
        for (auto& c : comps)
            if (c->awoken_ && !c->destroyed() && !dynamic_cast<Transform*>(c.get()))
                Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    }
    // Left until the callbacks are done, so that they still find the root under its parent.
    root->transform_->DetachFromParent();
    for (GameObject* go : all) {
        for (auto& c : go->components_) {
            tasks_.StopOwner(c.get());
            c->markDestroyed();
            c->running_ = false;
            Unlist(c.get());
        }
        go->markDestroyed();
        size_t i = go->sceneIndex_;
        if (i < objects_.size() && objects_[i].get() == go) {
            // The last object fills the gap: removing index 1 of 5 moves index 4 to 1 and updates
            // its sceneIndex_. When the object is itself the last, it is just popped.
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

// Takes roots from the back until none is left, including those that callbacks create meanwhile.
// The queues are emptied afterwards because callbacks may have added to them.
void Scene::Clear() {
    while (!roots_.empty()) DestroyNow(roots_.back());
    destroyQueue_.clear();
    pendingStart_.clear();
    tasks_.StopAll();
}

// Repeats until a round starts nothing, so a component created in another's Start is started in
// the same call. Inactive ones are carried over, and a round made up only of them ends the loop.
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
            // Set before Start, so a duplicate entry is skipped, and Refresh then lets the frame
            // steps reach the component.
            c->started_ = true;
            c->Refresh();
            progress = true;
            Guard(c.get(), "Start", [&] { c->Start(); });
        }
        waiting.insert(waiting.end(), pendingStart_.begin(), pendingStart_.end());
        pendingStart_ = std::move(waiting);
    }
}

// GCC guesses that a step may be the base class's empty version and tests for it before each
// call. That version runs once per component (then the component leaves the list), so the test
// only costs, and with it the loop's speed came to depend on where the linker put it (14 us or
// 18 us for 10,000 components from one build to the next); without it, 13 us wherever it is.
#if defined(__GNUC__) && !defined(__clang__)
#define SHELL_PLAIN_VIRTUAL_CALLS __attribute__((optimize("no-devirtualize-speculatively")))
#else
#define SHELL_PLAIN_VIRTUAL_CALLS
#endif

template <int Step>
SHELL_PLAIN_VIRTUAL_CALLS void Scene::RunStep() {
    // Accessed by index throughout, because attaching a component during the pass may reallocate
    // the vector.
    auto& list = steps_[Step];
    const uint8_t bit = uint8_t(1u << Step);
    size_t n = list.size();  // components attached during the pass wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        // No software prefetch: components come from slabs in creation order, which the
        // hardware fetches ahead by itself, and a prefetch costs a load and a branch each.
        Component* c = list[i];
        // Read at each component's turn, so one disabled earlier in this pass is skipped.
        if (!c || !c->running_) continue;
        try {
            if constexpr (Step == 0) c->Update();
            if constexpr (Step == 1) c->LateUpdate();
            if constexpr (Step == 2) c->FixedUpdate();
            if constexpr (Step == 3) c->OnGUI();
        } catch (const std::exception& e) {
            static const char* kNames[] = {"Update", "LateUpdate", "FixedUpdate", "OnGUI"};
            kLog.Error("{}.{} failed: {}", c->TypeName(), kNames[Step], e.what());
        }
        // A cleared bit means the class does not use this step. The slot is compared again because
        // the call may have unlisted the component.
        if (!(c->steps_ & bit) && list[i] == c) Unlist(c, Step);
    }
}

void Scene::RunUpdate() {
    RunStep<0>();
    // The size is read every time, so a pass added by another pass already runs in this frame.
    for (size_t i = 0; i < updatePasses_.size(); ++i) updatePasses_[i](*this);
}

void Scene::AddUpdatePass(void (*pass)(Scene&)) {
    if (std::find(updatePasses_.begin(), updatePasses_.end(), pass) == updatePasses_.end())
        updatePasses_.push_back(pass);
}
void Scene::RunLateUpdate() { RunStep<1>(); }
void Scene::RunFixedUpdate() { RunStep<2>(); }
void Scene::RunOnGUI() { RunStep<3>(); }

void Scene::BroadcastFocus(bool focus) {
    // Components attached by a callback lie beyond n and miss this broadcast.
    size_t n = all_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = all_[i];
        if (c && c->awoken_ && c->isActiveAndEnabled())
            Guard(c, "OnApplicationFocus", [&] { c->OnApplicationFocus(focus); });
    }
}

void Scene::BroadcastPause(bool pause) {
    size_t n = all_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = all_[i];
        if (c && c->awoken_ && c->isActiveAndEnabled())
            Guard(c, "OnApplicationPause", [&] { c->OnApplicationPause(pause); });
    }
}

void Scene::BroadcastQuit() {
    size_t n = all_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = all_[i];
        // Unlike focus and pause, quit also reaches disabled components, as long as their object
        // is active.
        if (c && c->awoken_ && c->go_->activeInHierarchy_)
            Guard(c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    }
}

}  // namespace engine
