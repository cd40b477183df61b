#pragma once
// Template support for the animation components: ActionQueue (stored actions, key-frame total,
// depth, rate, loop), ActionPlayer (its sprite, atlas, rate), CardActionMonobehavior (stored
// actions) and ParticleHelper (play time, key-frame counts).
//
// Stored actions: [{"actionName", "actionIndex", "totalFrame", "isReplaceByTexture",
// "replaceTexturePath", "listFrame": [{"frame", "isKeyFrame", "bitmapName", "scaleX", "scaleY",
// "rotation", "position": [x, y], "alpha", "hasAlpha", "isEmpty", "flipX"}]}], every member
// optional.

#include <string_view>

#include "engine/asset/ComponentRegistry.h"
#include "shell/anim/AnimationAction.h"

void RegisterAnimComponents(engine::ComponentRegistry& registry);

// Parses stored actions (the layout above); throws std::runtime_error naming the action.
ActionList ReadStoredActions(std::string_view json);
