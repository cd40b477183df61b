#pragma once
// Records the scripts keep for card animations; the shell itself reads neither.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "shell/anim/AnimationAction.h"

struct CardActionData {
    ActionPtr actionData;
    bool loop = true;
    std::function<void()> onFinish;
    std::function<void(engine::GameObject*)> onKeyFrame;
    int fms = 30;
};

// Stored on card templates.
class CardActionMonobehavior : public engine::Component {
public:
    const char* TypeName() const override { return "CardActionMonobehavior"; }
    ActionList listAnimation;
    // The first action; null when there is none.
    ActionPtr GetAnimationAction() const {
        return listAnimation.empty() ? nullptr : listAnimation.front();
    }
};
