#pragma once
// Readers of effect JSON and card-action JSON. Both parse with RapidJSON's SAX reader into a flat
// tree that keeps member order and every number's text, with nesting limited while parsing
// (content is untrusted); actions come out in ascending key order.

#include <string_view>

#include "shell/anim/AnimationAction.h"

namespace effectjson {

constexpr int kMaxDepth = 64;

// Appends the actions of `text` to `out` in key order. An action is appended only once it is
// complete, so on an error `out` holds the actions read before it. Throws EffectDataError naming
// `name`, the action key and the frame. Returns the key-frame total of the appended actions.
int ReadEffect(std::string_view name, std::string_view text, ActionList& out);

// The card-action layout: "totalFrame" and "actionName" required, empty exactly when there is
// no "bitmapName", key frame when "isKeyFrame" is present, no "flipX". Same errors.
void ReadCardActions(std::string_view name, std::string_view text, ActionList& out);

}  // namespace effectjson
