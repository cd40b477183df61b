/*
 * Plays an effect as a set of players, one per action, and reports when the last of them has
 * finished. Unless the object already has players under it, InitData has to come before Assemble,
 * which Start calls to make the players; Wire then ties their callbacks to the queue. A player
 * that ends leaves `running`; once that is empty the finish callback is called and the queue may
 * go into a static pool, from which TakeFromPool followed by Restart plays it again with the same
 * objects.
 */
#include "shell/anim/ActionQueue.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/asset/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "shell/env/Wiring.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Anim};
}  // namespace

namespace {

engine::Ref<engine::Atlas> BuiltinAtlas(const std::string& name) {
    try {
        return engine::Resources::Load<engine::Atlas>(name);
    } catch (const std::exception& e) {
        // Present but not an atlas: no atlas, as for a missing one.
        kLog.Warning("atlas {}: {}", name, e.what());
        return nullptr;
    }
}

}  // namespace

// Player callbacks share ownership of the link and reach the queue through it, so one that fires
// after the queue has gone finds null and does nothing.
ActionQueue::ActionQueue() : link_(std::make_shared<Link>(Link{this})) {
    ++created_;
    ++alive_;
}

ActionQueue::~ActionQueue() {
    link_->queue = nullptr;
    Gone();
}

void ActionQueue::OnDestroy() {
    link_->queue = nullptr;
    Gone();
}

void ActionQueue::Gone() {
    // Both OnDestroy and the destructor come here; the flag lets only the first lower the count.
    if (!counted_) return;
    counted_ = false;
    --alive_;
}

namespace {
// Per effect name: a pool of copies of one effect says it once.
std::unordered_set<std::string>& ReportedAtlases() {
    static std::unordered_set<std::string> reported;
    return reported;
}
}  // namespace

void ActionQueue::ForgetReportedAtlases() { ReportedAtlases().clear(); }

void ActionQueue::ReportMissingAtlas(const std::string& what) {
    // Without effect data the object's name is the key. A key already in the set ends the call at
    // the insert.
    std::string key = effectData ? effectData->atlas : gameObject()->name();
    if (!ReportedAtlases().insert(key).second) return;
    kLog.Warning(
        "ActionQueue {}: effect \"{}\" {}: its frames draw nothing (docs/anim.md, \"Atlases\")",
        gameObject()->name(), key, what);
}

void ActionQueue::InitData(std::function<void(engine::GameObject*)> onFinish,
                           std::function<void(engine::GameObject*)> onKeyFrame,
                           EffectDataPtr pEffectData, bool pIsClear) {
    if (!pEffectData) throw std::invalid_argument("InitData needs effect data");
    onAllComplete = std::move(onFinish);
    _onKeyFrameCall = std::move(onKeyFrame);
    effectData = std::move(pEffectData);
    isClear = pIsClear;
    effectDepth = effectData->depth;
    fms = effectData->fms;
    isLoop = effectData->isLoop;
}

engine::Ref<engine::Atlas> ActionQueue::DefaultAtlas(const std::string& name) {
    const auto& atlas = Wiring::Get().effectAtlas;
    // A hook set in Wiring replaces the built-in lookup altogether: a null from it is final.
    return atlas ? atlas(name) : BuiltinAtlas(name);
}

void ActionQueue::Start() { Assemble(); }

void ActionQueue::Assemble() {
    if (assembled_) return;
    auto players = gameObject()->GetComponentsInChildren<ActionPlayer>();
    if (!players.empty()) {
        // Players and stored actions are paired by index, so a surplus player would have nothing
        // to play. Spare actions are allowed and left unplayed.
        if (players.size() > listAnimationAction.size())
            throw std::runtime_error("template effect " + gameObject()->name() + " has " +
                                     std::to_string(players.size()) + " players for " +
                                     std::to_string(listAnimationAction.size()) +
                                     " stored actions");
        assembled_ = true;
        for (size_t i = 0; i < players.size(); ++i) {
            ActionPlayer* p = players[i];
            auto* own = p->GetComponent<engine::UISprite>();
            // An atlas on the player's own sprite is enough, since drawing reads the sprite's
            // atlas and Reset leaves that alone.
            if (!p->atlas && !(own && own->atlas))
                ReportMissingAtlas("has a player without an atlas (" + p->gameObject()->name() +
                                   ")");
            p->Reset(listAnimationAction[i], p->atlas, static_cast<int>(i) + effectDepth, isLoop);
            Wire(p, i);
        }
        return;
    }
    // `assembled_` is still false here and at the next check, so a later Assemble can build the
    // effect once its data is there.
    if (!effectData) return;
    if (!effectData->actionList) {
        kLog.Error("ActionQueue {}: effect {} has no actions loaded", gameObject()->name(),
                   effectData->effectJson);
        return;
    }
    assembled_ = true;
    if (preSetAtlas) {
        atlas = preSetAtlas;
    } else {
        atlas = DefaultAtlas(effectData->atlas);
    }
    if (!atlas && !effectData->actionList->empty())
        ReportMissingAtlas(
            "has no atlas (queue.preSetAtlas is not set and no built-in atlas has "
            "that name)");
    // A copy: a callback of a player may change the shared list while the players are made.
    ActionList actions = *effectData->actionList;
    for (size_t i = 0; i < actions.size(); ++i) {
        auto go = engine::GameObject::Create("action_" + std::to_string(i), gameObject()->scene());
        go->transform()->SetParent(transform(), false);
        go->transform()->setLocalPosition({0, 0, 0});
        go->transform()->setLocalScale({1, 1, 1});
        go->setLayer(gameObject()->layer());
        auto* p = go->AddComponent<ActionPlayer>();
        // Depth rises with the action's index: with effectDepth 10 the third action gets 12.
        p->Reset(actions[i], atlas, static_cast<int>(i) + effectDepth);
        p->isLoop = isLoop;
        Wire(p, i);
    }
}

void ActionQueue::Wire(ActionPlayer* p, size_t i) {
    p->setFramesPerSecond(fms);
    std::shared_ptr<Link> link = link_;
    p->OnKeyFrame = [link](engine::GameObject* go) {
        if (link->queue) link->queue->OnPlayerKeyFrame(go);
    };
    // Only the first player reports frames; otherwise the callback would come once per player.
    if (i == 0) p->onEnterFrame = _onEnterFrame;
    // A looping player never completes, so it gets no completion callback and nothing waits for
    // it.
    if (!isLoop) {
        WireCompletion(p);
        running.emplace_back(p->gameObject());
    }
    p->mActive = true;
    listPlayer.emplace_back(p);
}

void ActionQueue::WireCompletion(ActionPlayer* p) {
    std::shared_ptr<Link> link = link_;
    p->onComplete = [link](engine::GameObject* go) {
        if (link->queue) link->queue->OnPlayerComplete(go);
    };
}

void ActionQueue::OnPlayerKeyFrame(engine::GameObject* go) {
    if (_onKeyFrameCall) _onKeyFrameCall(go);
}

void ActionQueue::OnPlayerComplete(engine::GameObject* go) {
    if (isLoop) return;
    auto it =
        std::find_if(running.begin(), running.end(), [go](const auto& r) { return r.get() == go; });
    if (it != running.end()) running.erase(it);
    // Each player is hidden as it ends, while longer ones play on; Restart shows it again.
    if (isClear && go) go->SetActive(false);
    // With actions of 10 and 30 frames at one rate, the first end leaves one entry and stops here;
    // the second goes on to the finish callback.
    if (!running.empty()) return;
    // Held for the call: a callback may destroy or pool the effect.
    engine::Ref<ActionQueue> self(this);
    if (onAllComplete) onAllComplete(gameObject());
    if (isClear) PutToPool(self);
}

void ActionQueue::Restart(std::function<void(engine::GameObject*)> onFinish,
                          std::function<void(engine::GameObject*)> onKeyFrame, bool pIsClear) {
    gameObject()->SetActive(true);
    _onKeyFrameCall = std::move(onKeyFrame);
    onAllComplete = std::move(onFinish);
    isClear = pIsClear;
    if (!effectData) throw std::invalid_argument("Restart needs effect data");
    if (!effectData->actionList) throw std::invalid_argument("Restart needs the effect's actions");
    effectDepth = effectData->depth;
    fms = effectData->fms;
    isLoop = effectData->isLoop;
    const ActionList& actions = *effectData->actionList;
    // Restart makes no players, so Assemble must have run before it, with at least as many players
    // as the data now has actions.
    if (listPlayer.size() < actions.size())
        throw std::runtime_error("Restart: " + std::to_string(actions.size()) + " actions for " +
                                 std::to_string(listPlayer.size()) + " players");
    // A restart in mid-play would otherwise list its players twice. Each end removes one entry, so
    // the list would never empty and the finish callback never come.
    running.clear();
    for (size_t i = 0; i < actions.size(); ++i) {
        ActionPlayer* p = listPlayer[i].get();
        if (!listPlayer[i]) continue;
        int d = static_cast<int>(i) + effectDepth;
        // A player with a stored action and an atlas of its own goes back to both; any other takes
        // the data's action and the queue's atlas.
        if (i < listAnimationAction.size() && p->atlas) {
            p->Reset(listAnimationAction[i], p->atlas, d, isLoop);
        } else {
            p->Reset(actions[i], atlas, d, isLoop);
        }
        // This play's frame rate and ending, as for a new effect: a pooled effect first built
        // looping (or at another rate) plays as asked now.
        p->setFramesPerSecond(fms);
        if (!isLoop) WireCompletion(p);
        p->mActive = true;
        p->gameObject()->SetActive(true);
        running.emplace_back(p->gameObject());
    }
}

void ActionQueue::SetOnEnterFrameCallback(std::function<void(int)> pCallback) {
    // Kept for Wire in case no player exists yet. Players hold a copy, so in an assembled effect
    // the first one must be handed the new callback.
    _onEnterFrame = std::move(pCallback);
    if (auto* p = gameObject()->GetComponentInChildren<ActionPlayer>())
        p->onEnterFrame = _onEnterFrame;
}

void ActionQueue::resetDepth(int d) {
    for (ActionPlayer* p : gameObject()->GetComponentsInChildren<ActionPlayer>()) p->resetDepth(d);
}

void ActionQueue::ToPool() {
    // Restart does not set a parent, so whoever takes the queue from the pool has to attach it
    // again.
    transform()->SetParent(nullptr, true);
    gameObject()->SetActive(false);
    // With the players stopped too, showing the object does not resume the play; that takes a
    // Restart.
    for (auto& p : listPlayer)
        if (p) p->mActive = false;
    running.clear();
}

void ActionQueue::DoDestroy() { engine::Destroy(gameObject()); }

ActionQueue::Pool& ActionQueue::EffectPool() {
    // Never destroyed: pooled effects must not be released after the scene is gone at exit.
    static Pool* pool = new Pool();
    return *pool;
}

void ActionQueue::PutToPool(const engine::Ref<ActionQueue>& item) {
    if (!item) return;
    item->ToPool();
    // The key is the atlas name, so different effects drawn from one atlas share a queue and
    // TakeFromPool may return any of them.
    std::string key = item->effectData ? item->effectData->atlas : std::string();
    EffectPool()[key].push_back(item);
}

engine::Ref<ActionQueue> ActionQueue::TakeFromPool(const std::string& name) {
    Pool& pool = EffectPool();
    auto it = pool.find(name);
    if (it == pool.end()) return nullptr;
    engine::Ref<ActionQueue> q;
    // Oldest first, one entry per call. It leaves the pool before it is checked, so a destroyed
    // one is dropped and the caller gets null even if others wait.
    if (!it->second.empty()) {
        q = std::move(it->second.front());
        it->second.pop_front();
    }
    if (it->second.empty()) pool.erase(it);
    if (!q || !q->gameObject() || q->gameObject()->destroyed()) return nullptr;
    return q;
}

void ActionQueue::ClearPool() {
    Pool& pool = EffectPool();
    // Objects destroyed while pooled are passed over; their references go with the rest in the
    // clear below.
    for (auto& [key, queue] : pool)
        for (auto& q : queue)
            if (q && q->gameObject() && !q->gameObject()->destroyed())
                engine::Destroy(q->gameObject());
    pool.clear();
}
