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

engine::Ref<ActionQueue> AnimationManager::PlayByData(const EffectDataPtr& effectData,
                                                      GoCallback onFinish, GoCallback onKeyFrame,
                                                      engine::GameObject* parnt,
                                                      engine::Vector2 pos, bool isClear) {
    if (!effectData) throw std::invalid_argument("PlayByData needs effect data");
    if (engine::Ref<ActionQueue> queue = GetEffectGo(effectData->atlas)) {
        Place(queue->gameObject(), parnt, pos, *effectData);
        if (!queue->listAnimationAction.empty() || !queue->effectData ||
            !queue->effectData->actionList) {
            effectData->actionList = std::make_shared<ActionList>(queue->listAnimationAction);
        } else {
            // A JSON effect stores no actions: it replays those its players were built for.
            effectData->actionList = queue->effectData->actionList;
        }
        effectData->handleReplaceCache();
        queue->effectData = effectData;
        queue->Restart(std::move(onFinish), std::move(onKeyFrame), isClear);
        return queue;
    }
    if (!AppConst::DebugMode) return nullptr;
    std::string path = "EffectPrefabs/" + effectData->atlas;
    std::replace(path.begin() + 14, path.end(), '/', '_');
    auto prefab = engine::Resources::Load<engine::Prefab>(path);
    if (!prefab) throw std::runtime_error("no effect template " + path);
    std::string error;
    engine::Ref<engine::GameObject> go = engine::Instantiate(*prefab, nullptr, &error);
    if (!go) throw std::runtime_error("effect template " + path + ": " + error);
    engine::Ref<ActionQueue> queue = go->GetComponent<ActionQueue>();
    if (!queue) {
        engine::Destroy(go.get());
        throw std::runtime_error("effect template " + path + " has no ActionQueue");
    }
    Place(go.get(), parnt, pos, *effectData);
    effectData->actionList = std::make_shared<ActionList>(queue->listAnimationAction);
    effectData->maxKeyFrameCount = queue->maxKeyFrame;
    effectData->handleReplaceCache();
    queue->effectData = effectData;
    queue->InitData(std::move(onFinish), std::move(onKeyFrame), effectData, isClear);
    return queue;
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
    if (!item) return;
    item->ToPool();
    std::string key = item->effectData ? item->effectData->atlas : std::string();
    dictEffectPool[key].push_back(item);
}

engine::Ref<ActionQueue> AnimationManager::GetEffectGo(const std::string& effectName) {
    auto it = dictEffectPool.find(effectName);
    if (it == dictEffectPool.end()) return nullptr;
    engine::Ref<ActionQueue> q;
    if (!it->second.empty()) {
        q = std::move(it->second.front());
        it->second.pop_front();
    }
    if (it->second.empty()) dictEffectPool.erase(it);
    if (!q || !q->gameObject() || q->gameObject()->destroyed()) return nullptr;
    return q;
}

void AnimationManager::ClearEffectPool() {
    for (auto& [key, queue] : dictEffectPool)
        for (auto& q : queue)
            if (q && q->gameObject() && !q->gameObject()->destroyed())
                engine::Destroy(q->gameObject());
    dictEffectPool.clear();
}

ActionList AnimationManager::GetActionListByJson(const std::string& pJsonPath) {
    std::string text = AppConst::DebugMode ? ResourceManager::LoadTxtTable(pJsonPath, false)
                                           : ResManager::Ins()->LoadEffectJsonTxt(pJsonPath);
    ActionList out;
    if (text.empty()) {
        engine::Log::Error("GetCardActionData: no card-action text " + pJsonPath);
        return out;
    }
    effectjson::ReadCardActions(pJsonPath, text, out);
    return out;
}

ActionPtr AnimationManager::GetCardActionData(const std::string& pJsonPath) {
    if (auto it = cardActionDataCache.find(pJsonPath); it != cardActionDataCache.end())
        return it->second;
    ActionList list = GetActionListByJson(pJsonPath);
    if (list.empty()) return nullptr;
    cardActionDataCache[pJsonPath] = list.front();
    return list.front();
}
