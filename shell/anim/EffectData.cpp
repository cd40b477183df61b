/*
 * Builds effect descriptions and gives them their actions, parsing each JSON name's text once and
 * sharing the result through two static maps, one for action lists and one for key-frame totals.
 * loadEffectKeyFrameCount drives the load: it picks the text source, lets ResetActions take the
 * cached list or parse, then applies the texture replacements that were waiting. replaceImage may
 * therefore be called before or after loading. The maps have no locking, so loads and clears must
 * not run at the same time.
 */
#include "shell/anim/EffectData.h"

#include "shell/anim/ActionQueue.h"
#include "shell/anim/EffectJson.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/GameConfig.h"
#include "shell/platform/Extension.h"
#include "shell/resources/ResourceManager.h"

std::shared_ptr<EffectData> EffectData::MakeEffect(const std::string& pEffectName,
                                                   const std::string& pAtlasPath,
                                                   const std::string& pJsonPath) {
    auto e = std::make_shared<EffectData>();
    e->effectName = pEffectName;
    e->atlas = pAtlasPath;
    e->effectJson = pJsonPath;
    return e;
}

std::shared_ptr<EffectData> EffectData::MakeUIEffect(const std::string& path, int pDepth,
                                                     int fmsOff, bool pLoop) {
    auto e = MakeEffect(path, path, path + "_json");
    // The offset is added to the current default rate: with a default of 30, an offset of -10
    // gives 20 frames per second.
    e->fms = fms_defalut + fmsOff;
    e->isLoop = pLoop;
    e->depth = pDepth;
    return e;
}

EffectData& EffectData::ResetActions(EffectData& effectData,
                                     const std::optional<std::string_view>& actionContent) {
    // A cached list wins over the text passed in, so changed JSON is seen only after
    // ClearActionListCache.
    if (auto it = actionListCache.find(effectData.effectJson); it != actionListCache.end()) {
        effectData.actionList = it->second;
        auto max = actionMaxCache.find(effectData.effectJson);
        effectData.maxKeyFrameCount = max == actionMaxCache.end() ? 0 : max->second;
        return effectData;
    }
    if (!actionContent) return effectData;
    effectData.actionList = std::make_shared<ActionList>();
    // The total of this text alone: a reload after ClearActionListCache must not count twice.
    effectData.maxKeyFrameCount =
        effectjson::ReadEffect(effectData.effectJson, *actionContent, *effectData.actionList);
    // Reached only when ReadEffect did not throw, and both maps are written together so that a
    // later hit finds its total too.
    actionMaxCache[effectData.effectJson] = effectData.maxKeyFrameCount;
    actionListCache[effectData.effectJson] = effectData.actionList;
    return effectData;
}

EffectData& EffectData::ResetActions(EffectData& effectData, const ActionQueue& actionQueue) {
    // The effect gets a list of its own and nothing enters the cache, so a template's actions do
    // not replace those parsed from JSON.
    effectData.actionList = std::make_shared<ActionList>(actionQueue.listAnimationAction);
    effectData.maxKeyFrameCount = actionQueue.maxKeyFrame;
    return effectData;
}

int EffectData::loadEffectKeyFrameCount(EffectData& effectData) {
    if (!Extension::isLoadExAssect) return effectData.maxKeyFrameCount;
    // Declared outside the branch because `view` points into it until ResetActions has parsed the
    // text.
    std::string builtin;
    std::optional<std::string_view> view;
    if (GameConfig::isCheckResource) {
        if (AppConst::DebugMode) {
            builtin = ResourceManager::LoadTxt(effectData.effectJson);
            view = builtin;
        } else {
            // The asset cache's own text: it stays valid while its entry is not cleared.
            view = ResManager::Ins()->LoadEffectJsonTxt(effectData.effectJson);
        }
    }
    ResetActions(effectData, view);
    // Must follow ResetActions: replacements can only be matched by name once the actions exist.
    effectData.handleReplaceCache();
    return effectData.maxKeyFrameCount;
}

void EffectData::ClearActionListCache() {
    // Effects already loaded keep their lists, which they hold by shared pointer.
    actionListCache.clear();
    actionMaxCache.clear();
}

int EffectData::getTotalKeyFrameNum() const {
    int n = 0;
    if (actionList)
        for (const auto& a : *actionList)
            if (a) n += a->GetKeyFrameCount();
    return n;
}

// Changes the first action of that name only. With a loaded, non-empty list an unknown name is
// dropped; the request is queued only while the list is null or empty.
void EffectData::replaceImage(const std::string& actionName, const std::string& texturePath) {
    if (actionList && !actionList->empty()) {
        for (const auto& a : *actionList) {
            if (a && a->actionName == actionName) {
                a->isReplaceByTexture = true;
                a->replaceTexturePath = texturePath;
                return;
            }
        }
        return;
    }
    replaceCache.push_back({actionName, texturePath});
}

void EffectData::handleReplaceCache() {
    // A replacement asked for before any action exists stays asked for: replaceImage re-queues it.
    auto pending = std::move(replaceCache);
    // A moved-from vector has no guaranteed content, and replaceImage may push into this one
    // during the loop below.
    replaceCache.clear();
    for (const auto& p : pending) replaceImage(p.Key, p.Value);
}
