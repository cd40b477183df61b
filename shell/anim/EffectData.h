#pragma once
// One playable effect: names of its atlas and its effect JSON, frame rate, loop, depth, and the
// actions once loaded. Parsed action lists are cached by JSON name and shared by every effect of
// that name until ClearActionListCache, so a texture replacement on a loaded action is seen by
// all of them.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/anim/AnimationAction.h"

class ActionQueue;

// A malformed effect or card-action file; the text names the file, the action key and the frame.
class EffectDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReplacePair {
    std::string Key;    // action name
    std::string Value;  // texture path
    bool operator==(const ReplacePair&) const = default;
};

// Always owned by a shared pointer (scripts, queues and the pool share it).
class EffectData : public std::enable_shared_from_this<EffectData> {
public:
    static inline int fms_defalut = 30;
    static int Fms_defalut() { return fms_defalut; }
    static void setFms_defalut(int v) { fms_defalut = v; }

    std::string effectName;
    std::string effectJson;
    std::string atlas;
    int fms = fms_defalut;
    bool isLoop = false;
    int depth = 20;
    std::shared_ptr<ActionList> actionList;  // null until loaded
    int maxKeyFrameCount = 0;
    std::vector<ReplacePair> replaceCache;
    int offX = 0;
    int offY = 0;

    static inline std::unordered_map<std::string, std::shared_ptr<ActionList>> actionListCache;
    static inline std::unordered_map<std::string, int> actionMaxCache;

    static std::shared_ptr<EffectData> MakeEffect(const std::string& pEffectName,
                                                  const std::string& pAtlasPath,
                                                  const std::string& pJsonPath);
    static std::shared_ptr<EffectData> MakeUIEffect(const std::string& path, int pDepth = 30,
                                                    int fmsOff = 0, bool pLoop = false);
    // Kinds this shell does not play: always null.
    static std::shared_ptr<EffectData> MakeFightEffect(const std::string& pEffectName, bool isDown,
                                                       int pDepth = 30, int fmsOff = 0,
                                                       bool pLoop = false) {
        return nullptr;
    }
    static std::shared_ptr<EffectData> MakeWarcraftEffect(const std::string& pEffectName,
                                                          bool isDown, int pDepth = 30,
                                                          int fmsOff = 0, bool pLoop = false) {
        return nullptr;
    }

    // Fills `effectData` from the effect JSON text (no text: only a cached list can be taken).
    // Throws EffectDataError on malformed text; nothing is cached then.
    static EffectData& ResetActions(EffectData& effectData,
                                    const std::optional<std::string_view>& actionContent);
    // The actions and key-frame total stored in an effect template's queue.
    static EffectData& ResetActions(EffectData& effectData, const ActionQueue& actionQueue);
    static int loadEffectKeyFrameCount(EffectData& effectData);
    static void ClearActionListCache();

    static float getFrameTime() { return 1.0f / static_cast<float>(fms_defalut); }
    static int getKeyFrameCount(const EffectData& effectData) {
        return effectData.maxKeyFrameCount;
    }
    int getTotalKeyFrameNum() const;

    void replaceImage(const std::string& actionName, const std::string& texturePath);
    void handleReplaceCache();
};
using EffectDataPtr = std::shared_ptr<EffectData>;
