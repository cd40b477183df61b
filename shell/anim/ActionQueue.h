#pragma once
// One effect on screen: the queue's object with one child player per action. Template effects
// bring their players and stored actions; JSON effects get a child "action_<i>" per action of
// their EffectData when the queue starts. The queue stacks the players in depth, forwards key
// frames and the first player's frames, and when every non-looping player has finished calls
// onAllComplete and (isClear) returns the effect to the pool of finished effects, which
// AnimationManager plays from.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "shell/anim/ActionPlayer.h"
#include "shell/anim/EffectData.h"

class ActionQueue : public engine::Component {
public:
    const char* TypeName() const override { return "ActionQueue"; }
    ActionQueue();
    ~ActionQueue() override;

    std::function<void(int)> _onEnterFrame;
    std::function<void(engine::GameObject*)> _onKeyFrameCall;
    std::function<void(engine::GameObject*)> onAllComplete;
    std::vector<engine::Ref<engine::GameObject>> running;
    int effectDepth = 0;
    int fms = 30;
    bool isLoop = false;
    bool isClear = false;
    EffectDataPtr effectData;
    engine::Ref<engine::Atlas> preSetAtlas;
    engine::Ref<engine::Atlas> atlas;
    std::vector<engine::Ref<ActionPlayer>> listPlayer;
    ActionList listAnimationAction;
    int maxKeyFrame = 0;

    void InitData(std::function<void(engine::GameObject*)> onFinish,
                  std::function<void(engine::GameObject*)> onKeyFrame, EffectDataPtr pEffectData,
                  bool isClear = true);
    void Restart(std::function<void(engine::GameObject*)> onFinish,
                 std::function<void(engine::GameObject*)> onKeyFrame, bool isClear = true);
    void SetKeyFrameCallback(std::function<void(engine::GameObject*)> action) {
        _onKeyFrameCall = std::move(action);
    }
    void SetOnEnterFrameCallback(std::function<void(int)> pCallback);
    void resetDepth(int depth);
    void ToPool();
    void DoDestroy();

    // Sets the players up as the first frame does (template players, or one child per action
    // of a JSON effect) if that has not happened yet: a pooled effect must have its players.
    void Assemble();

    void Start() override;
    void OnDestroy() override;

    // Finished effects waiting to be played again, oldest first, by their atlas name.
    using Pool = std::unordered_map<std::string, std::deque<engine::Ref<ActionQueue>>>;
    static Pool& EffectPool();
    // Puts the effect away (ToPool) at the back of its name's line.
    static void PutToPool(const engine::Ref<ActionQueue>& item);
    // The oldest pooled effect of that name, out of the pool; null when there is none (pooled
    // effects destroyed meanwhile are dropped).
    static engine::Ref<ActionQueue> TakeFromPool(const std::string& name);
    // Destroys every pooled effect.
    static void ClearPool();

    // Effect objects (queues) made so far, and those not destroyed yet.
    static long CreatedCount() { return created_; }
    static long AliveCount() { return alive_; }

    // The atlas a JSON effect of that name takes without preSetAtlas (Wiring::effectAtlas, else
    // the built-in atlas of exactly that name); null when there is none.
    static engine::Ref<engine::Atlas> DefaultAtlas(const std::string& name);

    // Effects without an atlas are reported again, once per effect (tests).
    static void ForgetReportedAtlases();

private:
    // Players' callbacks reach the queue through this link, cut when the queue goes away, so
    // a player that outlives its queue never calls into freed memory.
    struct Link {
        ActionQueue* queue;
    };
    void Wire(ActionPlayer* player, size_t i);
    // The completion forwarder, given to a player when the effect does not loop.
    void WireCompletion(ActionPlayer* player);
    void OnPlayerComplete(engine::GameObject* go);
    void OnPlayerKeyFrame(engine::GameObject* go);
    // One warning per effect whose players would draw from no atlas.
    void ReportMissingAtlas(const std::string& what);
    void Gone();
    std::shared_ptr<Link> link_;
    bool assembled_ = false;
    bool counted_ = true;
    static inline long created_ = 0;
    static inline long alive_ = 0;
};
