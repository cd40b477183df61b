/*
 * Teaches the component registry to fill and copy four animation components, and parses the action
 * lists stored in templates. Action lists take one path whether they come from a component's
 * member or from ReadStoredActions: the text becomes a JSON tree, ReadActionsValue walks its
 * actions, ReadFrame their frames, and Read the single members. Errors in the tree travel up as
 * std::runtime_error naming the place, which ActionsField turns into a failure of the field
 * reader.
 */
#include "shell/anim/AnimRegistry.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <stdexcept>
#include <string>

#include "engine/asset/Atlas.h"
#include "engine/core/Json.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "shell/anim/ActionPlayer.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/CardActionData.h"
#include "shell/anim/ParticleHelper.h"

namespace {

using rapidjson::Value;

// An explicit null counts as absent, so callers handle one case for both.
const Value* Get(const Value& o, const char* key) {
    auto it = o.FindMember(key);
    return it == o.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

// Leaves out untouched when the member is absent, so defaults come from the struct being filled. A
// value of the wrong type throws instead of being converted. T picks the branch at compile time,
// and any type other than bool, int and float is read as a string.
template <typename T>
void Read(const Value& o, const char* key, T& out, const std::string& where) {
    const Value* v = Get(o, key);
    if (!v) return;
    if constexpr (std::is_same_v<T, bool>) {
        // Template writers store flags as booleans or as 0/1.
        if (v->IsBool()) out = v->GetBool();
        else if (v->IsInt()) out = v->GetInt() != 0;
        else throw std::runtime_error(where + ": \"" + key + "\" is not a boolean");
    } else if constexpr (std::is_same_v<T, int>) {
        // IsInt holds only for whole numbers in the 32-bit int range: 3 passes, while 3.5 and
        // 3000000000 throw.
        if (!v->IsInt()) throw std::runtime_error(where + ": \"" + key + "\" is not an integer");
        out = v->GetInt();
    } else if constexpr (std::is_same_v<T, float>) {
        if (!v->IsNumber()) throw std::runtime_error(where + ": \"" + key + "\" is not a number");
        out = static_cast<float>(v->GetDouble());
    } else {
        if (!v->IsString()) throw std::runtime_error(where + ": \"" + key + "\" is not a string");
        out = std::string_view(v->GetString(), v->GetStringLength());
    }
}

// Members left out keep the AnimationFrameData defaults: an empty object gives frame 0 with alpha
// 1 but both scales 0.
FramePtr ReadFrame(const Value& v, const std::string& where) {
    if (!v.IsObject()) throw std::runtime_error(where + " is not an object");
    auto f = std::make_shared<AnimationFrameData>();
    Read(v, "frame", f->frame, where);
    Read(v, "isKeyFrame", f->isKeyFrame, where);
    Read(v, "bitmapName", f->bitmapName, where);
    Read(v, "scaleX", f->scaleX, where);
    Read(v, "scaleY", f->scaleY, where);
    Read(v, "rotation", f->rotation, where);
    Read(v, "alpha", f->alpha, where);
    Read(v, "hasAlpha", f->hasAlpha, where);
    Read(v, "isEmpty", f->isEmpty, where);
    Read(v, "flipX", f->flipX, where);
    if (const Value* p = Get(v, "position")) {
        if (!p->IsArray() || p->Size() < 2 || !(*p)[0].IsNumber() || !(*p)[1].IsNumber())
            throw std::runtime_error(where + ": \"position\" is not [x, y]");
        f->position = {static_cast<float>((*p)[0].GetDouble()),
                       static_cast<float>((*p)[1].GetDouble())};
    }
    return f;
}

// Keeps the array's order and leaves frameDict null, so FrameAt later finds these frames by their
// place in listFrame and not by their frame number. The first error ends the whole read and names
// its place, such as "action 2, frame 5", both counted from 0.
ActionList ReadActionsValue(const Value& arr) {
    if (!arr.IsArray()) throw std::runtime_error("stored actions are not an array");
    ActionList out;
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
        std::string where = "action " + std::to_string(i);
        const Value& a = arr[i];
        if (!a.IsObject()) throw std::runtime_error(where + " is not an object");
        auto action = std::make_shared<AnimationAction>();
        Read(a, "actionName", action->actionName, where);
        Read(a, "actionIndex", action->actionIndex, where);
        Read(a, "isReplaceByTexture", action->isReplaceByTexture, where);
        Read(a, "replaceTexturePath", action->replaceTexturePath, where);
        if (const Value* frames = Get(a, "listFrame")) {
            if (!frames->IsArray())
                throw std::runtime_error(where + ": \"listFrame\" is not an array");
            for (rapidjson::SizeType k = 0; k < frames->Size(); ++k)
                action->listFrame.push_back(
                    ReadFrame((*frames)[k], where + ", frame " + std::to_string(k)));
        }
        // Set before the Read below so that the stored frames are the fallback: 12 frames without
        // "totalFrame" give 12, while an explicit 20 wins.
        action->totalFrame = static_cast<int>(action->listFrame.size());
        Read(a, "totalFrame", action->totalFrame, where);
        out.push_back(std::move(action));
    }
    return out;
}

// A member holding stored actions; an error fails the template copy.
ActionList ActionsField(const engine::FieldReader& f, std::string_view key) {
    std::string raw = f.Json(key);
    // No stored actions is a valid state; without this test ReadActionsValue would reject null as
    // not an array.
    if (raw.empty() || raw == "null") return {};
    rapidjson::Document doc;
    // No recursion however deep the member nests, and no tree deeper than the JSON limit.
    std::string why;
    if (!engine::json::Parse(doc, raw, &why)) f.Fail(std::string(key) + ": " + why);
    try {
        return ReadActionsValue(doc);
    } catch (const std::exception& e) {
        // Adds the member's name to the message. No return follows, so the function depends on
        // Fail not coming back.
        f.Fail(std::string(key) + ": " + e.what());
    }
}

}  // namespace

ActionList ReadStoredActions(std::string_view json) {
    rapidjson::Document doc;
    std::string why;
    if (!engine::json::Parse(doc, json, &why)) throw std::runtime_error("stored actions: " + why);
    return ReadActionsValue(doc);
}

// Each component gets a reader for template fields and a copier. A new field has to go into both:
// added to the reader alone, it would be missing from every copy. Optional numbers and flags
// overwrite the default only when present.
void RegisterAnimComponents(engine::ComponentRegistry& reg) {
    reg.Register<ActionPlayer>(
        "ActionPlayer",
        [](ActionPlayer& c, const engine::FieldReader& f) {
            c.sprite = f.ComponentAt<engine::UISprite>("sprite");
            c.uiTexture = f.ComponentAt<engine::UITexture>("uiTexture");
            c.atlas = f.Asset<engine::Atlas>("atlas");
            if (auto v = f.Int("depth")) c.depth = *v;
            if (auto v = f.Int("framesPerSecond")) c.mFPS = *v;
            if (auto v = f.Bool("isLoop")) c.isLoop = *v;
            if (auto v = f.Bool("justAction")) c.isJustAction = *v;
        },
        [](ActionPlayer& c, const ActionPlayer& s, const engine::CopyContext& cx) {
            // These two refer to other components, so they go through Map; the atlas and action
            // are taken over as they are.
            c.sprite = cx.Map(s.sprite);
            c.uiTexture = cx.Map(s.uiTexture);
            c.atlas = s.atlas;
            c.action = s.action;
            c.depth = s.depth, c.mFPS = s.mFPS, c.isLoop = s.isLoop,
            c.isJustAction = s.isJustAction;
        });
    reg.Register<ActionQueue>(
        "ActionQueue",
        [](ActionQueue& c, const engine::FieldReader& f) {
            c.listAnimationAction = ActionsField(f, "listAnimationAction");
            if (auto v = f.Int("maxKeyFrame")) c.maxKeyFrame = *v;
            if (auto v = f.Int("effectDepth")) c.effectDepth = *v;
            if (auto v = f.Int("fms")) c.fms = *v;
            if (auto v = f.Bool("isLoop")) c.isLoop = *v;
            if (auto v = f.Bool("isClear")) c.isClear = *v;
            c.preSetAtlas = f.Asset<engine::Atlas>("preSetAtlas");
        },
        [](ActionQueue& c, const ActionQueue& s, const engine::CopyContext&) {
            // The copy starts afresh: its players are found and set up when it starts.
            c.listAnimationAction = s.listAnimationAction;
            c.maxKeyFrame = s.maxKeyFrame, c.effectDepth = s.effectDepth, c.fms = s.fms;
            c.isLoop = s.isLoop, c.isClear = s.isClear;
            c.preSetAtlas = s.preSetAtlas;
            // Shares the EffectData object with the source. The action list above is a new vector,
            // but its actions are shared too, so a change to an action or its frames shows in both
            // queues.
            c.effectData = s.effectData;
        });
    reg.Register<CardActionMonobehavior>(
        "CardActionMonobehavior",
        [](CardActionMonobehavior& c, const engine::FieldReader& f) {
            c.listAnimation = ActionsField(f, "listAnimation");
        },
        [](CardActionMonobehavior& c, const CardActionMonobehavior& s, const engine::CopyContext&) {
            c.listAnimation = s.listAnimation;
        });
    reg.Register<ParticleHelper>(
        "ParticleHelper",
        [](ParticleHelper& c, const engine::FieldReader& f) {
            if (auto v = f.Number("playTime")) c.playTime = static_cast<float>(*v);
            // The cast below drops the fraction, so 7.9 becomes 7.
            if (auto v = f.Numbers("keyFrameArr"))
                for (double d : *v) c.keyFrameArr.push_back(static_cast<int>(d));
        },
        [](ParticleHelper& c, const ParticleHelper& s, const engine::CopyContext&) {
            c.playTime = s.playTime;
            c.keyFrameArr = s.keyFrameArr;
        });
}
