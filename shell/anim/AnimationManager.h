#pragma once
// The scripts' entry point for effects: plays an effect at a position under a parent, taking a
// finished effect of the same kind out of the pool (keyed by the effect's atlas name, oldest
// first) or, in debug mode, making one from the template "EffectPrefabs/<atlas>" (built-in, or
// from the assets.dev_dirs content folders). Nothing to play is nil and one warning per effect,
// in both modes. The pool can be filled ahead (Prewarm) and counted (GetPoolStats). Also the
// cache of card actions.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/EffectData.h"

// The pool's counters: effects made and still there, plays served from the pool or not.
struct EffectPoolStats {
    long created = 0;    // effect objects (queues) made so far, by the pool or the scripts
    long alive = 0;      // of those, the ones not destroyed
    long pooled = 0;     // waiting in the pool now
    long reused = 0;     // plays (PlayByData, PlayEffect, Play) served from the pool
    long missed = 0;     // plays that found no pooled effect (a new template, or nil)
    long prewarmed = 0;  // effects Prewarm added to the pool
};

class AnimationManager {
public:
    using GoCallback = std::function<void(engine::GameObject*)>;

    static AnimationManager* Instance();

    // The pool of finished effects (ActionQueue::EffectPool), as the scripts see it.
    ActionQueue::Pool& dictEffectPool = ActionQueue::EffectPool();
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
    // Adds `n` effects of that name (the pool key PlayEffect uses) to the pool, ready to play:
    // in debug mode from its template when there is one, otherwise as a JSON effect whose
    // actions come from the parse cache or the effect's JSON, and whose atlas is the built-in
    // atlas of that name or the atlas of the effect's bundle. Returns how many were added (0,
    // with a warning, when the effect has no actions to play).
    int Prewarm(const std::string& effectPath, int n);
    // The same from effect data of the caller's (its actions loaded, or loadable).
    int Prewarm(const EffectDataPtr& effectData, int n);
    EffectPoolStats GetPoolStats() const;
    // As just made: no pooled effect, cached card action, warning given or play counted
    // (tests).
    void Reset();
    // The first action of the card-action file, cached by path; null when the file has none.
    ActionPtr GetCardActionData(const std::string& pJsonPath);

private:
    void Place(engine::GameObject* go, engine::GameObject* parnt, engine::Vector2 pos,
               const EffectData& data);
    // Debug mode's template of an effect, instantiated, with its queue; null (and `miss` set)
    // when there is none.
    engine::Ref<ActionQueue> NewFromTemplate(const EffectData& data, std::string* miss);
    // A JSON effect of `data`'s actions with its players set up, not parented; null when the data
    // has no actions.
    engine::Ref<ActionQueue> NewJsonEffect(const EffectDataPtr& data);
    // Actions for Prewarm: the parse cache, else the effect's JSON when there is one.
    static void LoadActions(EffectData& data);
    // One warning per pool key.
    void WarnOnce(const std::string& key, const std::string& text);
    std::unordered_set<std::string> warned_;
    long reused_ = 0, missed_ = 0, prewarmed_ = 0;
    static ActionList GetActionListByJson(const std::string& pJsonPath);
    // Never destroyed: pooled effects must not be released after the scene is gone at exit.
    static inline AnimationManager* _instance = nullptr;
};
