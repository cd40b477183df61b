#pragma once
// The scripts' entry point for effects: plays an effect at a position under a parent, taking a
// finished effect of the same kind out of the pool (keyed by the effect's atlas name, oldest
// first) or, in debug mode, making one from the built-in template "EffectPrefabs/<atlas>".
// Also the cache of card actions.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/EffectData.h"

class AnimationManager {
public:
    using GoCallback = std::function<void(engine::GameObject*)>;

    static AnimationManager* Instance();

    std::unordered_map<std::string, std::deque<engine::Ref<ActionQueue>>> dictEffectPool;
    std::unordered_map<std::string, ActionPtr> cardActionDataCache;

    engine::Ref<ActionQueue> PlayEffect(const std::string& effectPath, engine::GameObject* parnt,
                                        engine::Vector2 pos, GoCallback onFinish,
                                        GoCallback onKeyFrame, int depth = 30, int fms = 30,
                                        bool isLoop = false, bool isClear = true);
    engine::Ref<ActionQueue> PlayByData(const EffectDataPtr& effectData, GoCallback onFinish,
                                        GoCallback onKeyFrame, engine::GameObject* parnt,
                                        engine::Vector2 pos, bool isClear = true);
    engine::Ref<engine::GameObject> Play(const EffectDataPtr& effectData, GoCallback onFinish,
                                         GoCallback onKeyFrame, engine::GameObject* parnt,
                                         engine::Vector2 pos, bool isClear = true);
    engine::Ref<engine::GameObject> playGodArmEffect(const EffectDataPtr& effectData,
                                                     engine::GameObject* parnt,
                                                     engine::Vector2 pos) {
        return nullptr;
    }
    void PutEffectToPool(const engine::Ref<ActionQueue>& item);
    engine::Ref<ActionQueue> GetEffectGo(const std::string& effectName);
    void ClearEffectPool();
    // The first action of the card-action file, cached by path; null when the file has none.
    ActionPtr GetCardActionData(const std::string& pJsonPath);

private:
    void Place(engine::GameObject* go, engine::GameObject* parnt, engine::Vector2 pos,
               const EffectData& data);
    static ActionList GetActionListByJson(const std::string& pJsonPath);
    // Never destroyed: pooled effects must not be released after the scene is gone at exit.
    static inline AnimationManager* _instance = nullptr;
};
