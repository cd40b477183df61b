/*
 * Keeps the list of root tweens, steps them once per Update and applies bulk control by target or
 * id. Tweens may be added, killed or nested from callbacks while the list is being walked, so
 * removal only empties a slot and Update compacts the list after its pass. Killed tweens wait in
 * buried_ until ReleaseBuried drops their callbacks, outside the stepping loop.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

TweenManager& TweenManager::Instance() {
    static TweenManager m;
    return m;
}

void TweenManager::EnsureDriver() {
    // Without a current scene nothing is made, and the next Add tries again.
    if (!autoDrive || driver_ || !Scene::Current()) return;
    Ref<GameObject> go = GameObject::Create("[Tweens]");
    driver_ = Ref<Object>(go->AddComponent<TweenDriver>());
}

void TweenManager::Add(Tween* t) {
    if (!t || t->killed()) return;
    tweens_.push_back(Ref<Tween>(t));
    EnsureDriver();
}

void TweenManager::Forget(Tween* t) {
    // Only mark: Update may be iterating; the slot is compacted after the pass.
    for (auto& r : tweens_)
        if (r.get() == t) r = Ref<Tween>();
}

void TweenManager::Bury(Tween* t) {
    Forget(t);
    buried_.push_back(Ref<Tween>(t));
}

void TweenManager::ReleaseBuried() {
    // Releasing a tween can destroy what its callbacks captured and so bury further tweens; the
    // loop repeats until none are left, each batch moved out before it is walked.
    while (!buried_.empty()) {
        auto dead = std::move(buried_);
        buried_.clear();
        for (auto& t : dead) t->Release();
    }
}

void TweenManager::Update(float delta, float unscaledDelta) {
    // The count is fixed here so that tweens added during the pass wait for the next one; the
    // second test covers a list emptied meanwhile.
    size_t n = tweens_.size();
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        // This copy keeps the tween alive if its own callback makes the list forget it.
        Ref<Tween> t = tweens_[i];
        if (!t || t->parent_) continue;
        t->Step((t->ignoresTimeScale() ? unscaledDelta : delta) * timeScale);
    }
    std::erase_if(tweens_, [](const Ref<Tween>& t) { return !t || t->parent_; });
    ReleaseBuried();
}

template <typename Fn>
int TweenManager::ForEach(const Object* target, Fn fn) {
    int count = 0;
    // fn may run callbacks that change tweens_, so a copy is walked; a tween killed by an earlier
    // callback is skipped and not counted.
    auto snapshot = tweens_;
    for (auto& t : snapshot)
        if (t && !t->killed() && (!target || t->target() == target)) {
            fn(*t);
            ++count;
        }
    return count;
}

int TweenManager::Kill(const Object* target, bool complete) {
    // ForEach takes null as every tween, so a null target must stop here.
    if (!target) return 0;
    return ForEach(target, [&](Tween& t) { t.Kill(complete); });
}

int TweenManager::KillById(std::string_view id, bool complete) {
    int count = 0;
    auto snapshot = tweens_;
    for (auto& t : snapshot)
        if (t && !t->killed() && t->id() == id) {
            t->Kill(complete);
            ++count;
        }
    return count;
}

int TweenManager::KillAll(bool complete) {
    return ForEach(nullptr, [&](Tween& t) { t.Kill(complete); });
}
int TweenManager::Complete(const Object* target) {
    if (!target) return 0;
    return ForEach(target, [](Tween& t) { t.Complete(); });
}
int TweenManager::Pause(const Object* target) {
    if (!target) return 0;
    return ForEach(target, [](Tween& t) { t.Pause(); });
}
int TweenManager::Play(const Object* target) {
    if (!target) return 0;
    return ForEach(target, [](Tween& t) { t.Play(); });
}

std::vector<Tween*> TweenManager::TweensOf(const Object* target) const {
    std::vector<Tween*> out;
    // Here null matches only tweens whose target is null. The returned pointers hold no
    // references.
    for (auto& t : tweens_)
        if (t && !t->killed() && t->target() == target) out.push_back(t.get());
    return out;
}

int TweenManager::activeCount() const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const Ref<Tween>& t) {
        return t && !t->killed() && !t->parent_;
    }));
}

void TweenManager::Clear() {
    auto all = std::move(tweens_);
    tweens_.clear();
    for (auto& t : all)
        if (t) t->KillSilently();
    ReleaseBuried();
    driver_.reset();
}

void TweenDriver::Update() {
    profile::Scope phase("tweens");
    TweenManager::Instance().Update(Time::deltaTime, Time::unscaledDeltaTime);
}

}  // namespace engine
