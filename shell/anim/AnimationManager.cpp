/*
 * Plays effects by name or data from a pool of finished ones, and loads card actions from JSON. A
 * play looks in the pool under the effect's atlas name; on a hit the queue is placed, given the
 * new data and restarted. On a miss it is built from a template in debug mode, and otherwise
 * nothing plays, so Prewarm or PutEffectToPool has to fill the pool beforehand. The pool itself is
 * reached through ActionQueue; the manager adds counters, once-per-name warnings and a cache of
 * card actions.
 */
#include "shell/anim/AnimationManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "shell/anim/EffectJson.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "shell/resources/ResourceManager.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Anim};
}  // namespace

AnimationManager* AnimationManager::Instance() {
    if (!_instance) _instance = new AnimationManager();
    return _instance;
}

engine::Ref<ActionQueue> AnimationManager::PlayEffect(const std::string& effectPath,
                                                      engine::GameObject* parnt,
                                                      engine::Vector2 pos, GoCallback onFinish,
                                                      GoCallback onKeyFrame, int depth, int fms,
                                                      bool isLoop, bool isClear) {
    return PlayByData(EffectData::MakeUIEffect(effectPath, depth, fms, isLoop), std::move(onFinish),
                      std::move(onKeyFrame), parnt, pos, isClear);
}

// Resets scale and rotation too, since a pooled object may still carry those of its last play. The
// data's offset is added to the caller's position: pos (100, 50) with offX 10 and offY -5 ends at
// (110, 45) under the parent.
void AnimationManager::Place(engine::GameObject* go, engine::GameObject* parnt, engine::Vector2 pos,
                             const EffectData& data) {
    if (!parnt) throw std::invalid_argument("no parent object for effect " + data.atlas);
    engine::Transform* t = go->transform();
    t->SetParent(parnt->transform(), false);
    t->setLocalPosition(
        {pos.x + static_cast<float>(data.offX), pos.y + static_cast<float>(data.offY), 0});
    t->setLocalScale({1, 1, 1});
    t->setLocalEulerAngles({0, 0, 0});
}

// Writes the action list into the caller's effectData and leaves the queue holding that same
// object, so data handed to two running plays is shared by both. Returns null when nothing can be
// played, and the callbacks are then dropped uncalled.
engine::Ref<ActionQueue> AnimationManager::PlayByData(const EffectDataPtr& effectData,
                                                      GoCallback onFinish, GoCallback onKeyFrame,
                                                      engine::GameObject* parnt,
                                                      engine::Vector2 pos, bool isClear) {
    if (!effectData) throw std::invalid_argument("PlayByData needs effect data");
    // Before the pool is touched: a call that fails leaves the pooled effect where it was.
    if (!parnt) throw std::invalid_argument("no parent object for effect " + effectData->atlas);
    const std::string& key = effectData->atlas;
    if (engine::Ref<ActionQueue> queue = GetEffectGo(key)) {
        ++reused_;
        Place(queue->gameObject(), parnt, pos, *effectData);
        // A template effect keeps its actions in listAnimationAction. The data gets a new vector
        // of them, so editing the data's list leaves the queue's own alone, though the actions are
        // shared. A queue with neither stored actions nor earlier ones to borrow gives an empty
        // list.
        if (!queue->listAnimationAction.empty() || !queue->effectData ||
            !queue->effectData->actionList) {
            effectData->actionList = std::make_shared<ActionList>(queue->listAnimationAction);
        } else {
            // A JSON effect stores no actions: it replays those its players were built for.
            effectData->actionList = queue->effectData->actionList;
        }
        effectData->handleReplaceCache();
        // Must come before Restart, which takes no data argument and would find the previous
        // play's data here.
        queue->effectData = effectData;
        queue->Restart(std::move(onFinish), std::move(onKeyFrame), isClear);
        return queue;
    }
    ++missed_;
    if (!AppConst::DebugMode) {
        WarnOnce(key, "AnimationManager.PlayByData: no pooled effect \"" + key +
                          "\": nothing is played (fill the pool with Prewarm or PutEffectToPool)");
        return nullptr;
    }
    std::string miss;
    engine::Ref<ActionQueue> queue = NewFromTemplate(*effectData, &miss);
    if (!queue) {
        WarnOnce(key, "AnimationManager.PlayByData: no pooled effect \"" + key + "\" and " + miss +
                          ": nothing is played");
        return nullptr;
    }
    Place(queue->gameObject(), parnt, pos, *effectData);
    effectData->actionList = std::make_shared<ActionList>(queue->listAnimationAction);
    effectData->maxKeyFrameCount = queue->maxKeyFrame;
    effectData->handleReplaceCache();
    queue->effectData = effectData;
    queue->InitData(std::move(onFinish), std::move(onKeyFrame), effectData, isClear);
    return queue;
}

engine::Ref<ActionQueue> AnimationManager::NewFromTemplate(const EffectData& data,
                                                           std::string* miss) {
    std::string path = "EffectPrefabs/" + data.atlas;
    // 14 is the length of "EffectPrefabs/", so only slashes in the atlas name change:
    // "ui/win/star" gives "EffectPrefabs/ui_win_star". A different prefix needs a different
    // number.
    std::replace(path.begin() + 14, path.end(), '/', '_');
    std::string why;
    auto prefab = ResManager::Ins()->FindDebugPrefab(path, &why);
    if (!prefab) {
        *miss = "no effect template " + path + " (" + why + ")";
        return nullptr;
    }
    std::string error;
    engine::Ref<engine::GameObject> go = engine::Instantiate(*prefab, nullptr, &error);
    if (!go) {
        *miss = "the effect template " + path + " fails: " + error;
        return nullptr;
    }
    engine::Ref<ActionQueue> queue = go->GetComponent<ActionQueue>();
    if (!queue) {
        // The object has been created by now, so it is destroyed before giving up; otherwise it
        // would be left behind without an owner.
        engine::Destroy(go.get());
        *miss = "the effect template " + path + " has no ActionQueue";
        return nullptr;
    }
    return queue;
}

engine::Ref<ActionQueue> AnimationManager::NewJsonEffect(const EffectDataPtr& data) {
    if (!data->actionList || data->actionList->empty()) return nullptr;
    std::string name = data->atlas.empty() ? "effect" : data->atlas;
    std::replace(name.begin(), name.end(), '/', '_');
    engine::Ref<engine::GameObject> go = engine::GameObject::Create(name);
    engine::Ref<ActionQueue> queue(go->AddComponent<ActionQueue>());
    // Each pooled copy has data of its own: a play replaces it with the caller's.
    queue->InitData(nullptr, nullptr, std::make_shared<EffectData>(*data), true);
    return queue;
}

void AnimationManager::LoadActions(EffectData& data) {
    EffectData::ResetActions(data, std::nullopt);  // a list parsed before
    if (!data.actionList) {
        // The effect's JSON as loadEffectKeyFrameCount reads it; none is no actions (and the
        // caller's warning), malformed text the reader's error.
        std::string text = AppConst::DebugMode
                               ? ResourceManager::LoadTxt(data.effectJson)
                               : ResManager::Ins()->LoadEffectJsonTxt(data.effectJson);
        if (!text.empty()) EffectData::ResetActions(data, std::optional<std::string_view>(text));
    }
    data.handleReplaceCache();
}

int AnimationManager::Prewarm(const std::string& effectPath, int n) {
    return Prewarm(EffectData::MakeUIEffect(effectPath), n);
}

// Returns how many effects were added: fewer than n when one cannot be built, none when n is zero
// or negative. In debug mode a template is tried first; once that fails, all remaining copies are
// JSON effects and the template is not looked up again.
int AnimationManager::Prewarm(const EffectDataPtr& effectData, int n) {
    if (!effectData) throw std::invalid_argument("Prewarm needs effect data");
    const std::string key = effectData->atlas;
    bool useTemplate = AppConst::DebugMode;
    std::string miss;
    engine::Ref<engine::Atlas> atlas;
    bool atlasLooked = false;
    int made = 0;
    for (int i = 0; i < n; ++i) {
        engine::Ref<ActionQueue> queue;
        if (useTemplate) {
            // What PlayEffect would make in debug mode; without a template, a JSON effect.
            queue = NewFromTemplate(*effectData, &miss);
            if (queue) {
                auto data = std::make_shared<EffectData>(*effectData);
                data->actionList = std::make_shared<ActionList>(queue->listAnimationAction);
                data->maxKeyFrameCount = queue->maxKeyFrame;
                queue->InitData(nullptr, nullptr, data, true);
            } else {
                // queue is still null here, so this same copy goes on to the JSON branch below.
                useTemplate = false;
            }
        }
        if (!queue) {
            if (!effectData->actionList) LoadActions(*effectData);
            // The flag remembers a failed search too; testing atlas for null would repeat the
            // search for each copy.
            if (!atlasLooked) {
                atlasLooked = true;
                atlas = ActionQueue::DefaultAtlas(key);
                if (!atlas) atlas = ResManager::Ins()->LoadEffectUIAtlas(key);
            }
            queue = NewJsonEffect(effectData);
            if (!queue) {
                WarnOnce(key, "AnimationManager.Prewarm: effect \"" + key + "\" has " +
                                  (miss.empty() ? "" : miss + " and ") + "no actions (its JSON " +
                                  effectData->effectJson + " did not load): nothing is added");
                // Further copies would lack actions in the same way. Effects already made stay in
                // the pool and are still counted below.
                break;
            }
            // Has to be set before Assemble sets up the players. Assemble in turn comes before
            // pooling, because PlayByData only restarts what it takes out.
            if (atlas) queue->preSetAtlas = atlas;
        }
        queue->Assemble();
        PutEffectToPool(queue);
        ++made;
    }
    prewarmed_ += made;
    return made;
}

EffectPoolStats AnimationManager::GetPoolStats() const {
    EffectPoolStats s;
    s.created = ActionQueue::CreatedCount();
    s.alive = ActionQueue::AliveCount();
    // Effects destroyed while they wait can still have an entry here, so pooled may be lower than
    // the number of entries.
    for (const auto& [key, queue] : dictEffectPool)
        for (const auto& q : queue)
            if (q && q->gameObject() && !q->gameObject()->destroyed()) ++s.pooled;
    s.reused = reused_;
    s.missed = missed_;
    s.prewarmed = prewarmed_;
    return s;
}

// The created count lives in ActionQueue and is not set back. Forgetting the warned names lets
// each of them warn once more.
void AnimationManager::Reset() {
    ClearEffectPool();
    cardActionDataCache.clear();
    warned_.clear();
    reused_ = missed_ = prewarmed_ = 0;
}

// The key is the effect's name and not the text: after a PlayByData warning, a Prewarm warning for
// the same effect is not logged.
void AnimationManager::WarnOnce(const std::string& key, const std::string& text) {
    if (warned_.insert(key).second) kLog.Warning(text);
}

engine::Ref<engine::GameObject> AnimationManager::Play(const EffectDataPtr& effectData,
                                                       GoCallback onFinish, GoCallback onKeyFrame,
                                                       engine::GameObject* parnt,
                                                       engine::Vector2 pos, bool isClear) {
    engine::Ref<ActionQueue> q =
        PlayByData(effectData, std::move(onFinish), std::move(onKeyFrame), parnt, pos, isClear);
    if (!q) return nullptr;
    return engine::Ref<engine::GameObject>(q->gameObject());
}

void AnimationManager::PutEffectToPool(const engine::Ref<ActionQueue>& item) {
    ActionQueue::PutToPool(item);
}

engine::Ref<ActionQueue> AnimationManager::GetEffectGo(const std::string& effectName) {
    return ActionQueue::TakeFromPool(effectName);
}

void AnimationManager::ClearEffectPool() { ActionQueue::ClearPool(); }

ActionList AnimationManager::GetActionListByJson(const std::string& pJsonPath) {
    std::string text = AppConst::DebugMode ? ResourceManager::LoadTxtTable(pJsonPath, false)
                                           : ResManager::Ins()->LoadEffectJsonTxt(pJsonPath);
    ActionList out;
    if (text.empty()) {
        kLog.Error("GetCardActionData: no card-action text {}", pJsonPath);
        return out;
    }
    effectjson::ReadCardActions(pJsonPath, text, out);
    return out;
}

// Only the first action of the list is kept and returned. The pointer is the cached one, so a
// change made through it shows for later callers until Reset.
ActionPtr AnimationManager::GetCardActionData(const std::string& pJsonPath) {
    if (auto it = cardActionDataCache.find(pJsonPath); it != cardActionDataCache.end())
        return it->second;
    ActionList list = GetActionListByJson(pJsonPath);
    // An empty result is not cached, so the next call tries the load again.
    if (list.empty()) return nullptr;
    cardActionDataCache[pJsonPath] = list.front();
    return list.front();
}
