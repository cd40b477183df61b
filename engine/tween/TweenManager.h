#pragma once
// Owns the running root tweens and steps them. The frame loop drives it through the
// TweenDriver component on the object "[Tweens]" (made on the first tween when a scene is
// current); tests call Update with a fixed delta instead. Tweens made during an update
// first move in the next one.

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/tween/Tween.h"

namespace engine {

class TweenManager {
public:
    static TweenManager& Instance();

    // Registers a new root tween (it plays from the next update).
    void Add(Tween* t);
    // `delta` is scaled game time, `unscaledDelta` real time; both are multiplied by timeScale.
    void Update(float delta, float unscaledDelta);
    float timeScale = 1;
    // Makes the "[Tweens]" driver object when a tween is added; off in manual tests.
    bool autoDrive = true;

    // By target (a transform, a widget, ...) or id. Return how many tweens were affected.
    int Kill(const Object* target, bool complete = false);
    int KillById(std::string_view id, bool complete = false);
    int KillAll(bool complete = false);
    int Complete(const Object* target);
    int Pause(const Object* target);
    int Play(const Object* target);
    std::vector<Tween*> TweensOf(const Object* target) const;
    int activeCount() const;
    // Drops every tween without callbacks (shutdown, tests).
    void Clear();

private:
    friend class Tween;
    friend class Sequence;
    void Forget(Tween* t);
    // A killed tween: forgotten now, released at the end of the next update.
    void Bury(Tween* t);
    void ReleaseBuried();
    void EnsureDriver();
    template <typename Fn>
    int ForEach(const Object* target, Fn fn);

    std::vector<Ref<Tween>> tweens_;
    std::vector<Ref<Tween>> buried_;
    Ref<Object> driver_;
};

class TweenDriver : public Component {
public:
    const char* TypeName() const override { return "TweenDriver"; }
    void Update() override;
};

}  // namespace engine
