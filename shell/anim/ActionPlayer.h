#pragma once
// Plays one action of an effect on its own object, frame by frame on real time: each drawn
// frame sets the sprite (or, for an action replaced by a texture, a texture widget) and the
// object's local scale, position and rotation. No interpolation, no catching up: at most one
// frame per engine frame, and the time beyond the frame's rate is dropped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "shell/anim/AnimationAction.h"

class ActionPlayer final : public engine::Component {
public:
    const char* TypeName() const override { return "ActionPlayer"; }

    // What every engine frame reads comes first, next to the component's own fields, then
    // what a drawn frame reads.
    bool mActive = false;
    int mFPS = 30;
    float mDelta = 0;
    float rate = 1.0f / 30.0f;
    ActionPtr action;
    int currentFrame = 0;
    bool isLoop = false;
    bool isJustAction = false;
    bool useTexture = false;
    bool isTrigger = false;

private:
    bool spritesChecked_ = false;

public:
    engine::Ref<engine::UISprite> sprite;
    std::function<void(engine::GameObject*)> OnKeyFrame;
    std::function<void(int)> onEnterFrame;
    std::function<void(engine::GameObject*)> onComplete;
    int depth = 0;
    engine::Ref<engine::Atlas> atlas;
    engine::Ref<engine::UITexture> uiTexture;
    std::string textureFilePath;

    bool isPlaying() const { return mActive; }
    int framesPerSecond() const { return mFPS; }
    void setFramesPerSecond(int fps) {
        mFPS = fps;
        ComputeRate();
    }
    int frames() const { return action ? action->StoredFrames() : 0; }
    bool loop() const { return isLoop; }
    void setLoop(bool v) { isLoop = v; }
    bool justAction() const { return isJustAction; }
    void setJustAction(bool v) { isJustAction = v; }

    // Ready to play `action` from frame 0, stopped; keeps callbacks, frame rate and an existing
    // sprite's atlas.
    void Reset(ActionPtr action, engine::Ref<engine::Atlas> uiAtlas, int depth, bool loop = false);
    void resetDepth(int depth);
    void Play() { mActive = true; }
    void Stop() { mActive = false; }

    // One engine frame of `realDelta` seconds (already clamped); UpdateAll feeds it real time.
    void Tick(float realDelta) {
        if (!mActive || !action || mFPS < 1) return;
        mDelta += realDelta;
        if (!(mDelta > rate)) return;
        mDelta = 0;
        Advance();
    }

    void Awake() override;
    void OnDestroy() override;
    ~ActionPlayer() override;

    // The Update pass of every running player of `scene`, in one loop in the order the players
    // woke (the scene runs it after its components' Update): a drawn frame costs what it must,
    // a frame that draws nothing a compare and an add, with no call per player.
    static void UpdateAll(engine::Scene& scene);

    // Longest real time one engine frame may add.
    static constexpr float kMaxStep = 1.0f;

    // Missing sprites are reported again, once per atlas and name (tests).
    static void ForgetReportedSprites();

private:
    // The frame is due: draws it and moves on.
    void Advance();
    void ComputeRate();
    // False when the action has no frame `f` (reported once per action, nothing drawn).
    bool DrawFrame(int f);
    // Out of the drawing path: the error line of a missing frame, once per action.
    [[gnu::noinline, gnu::cold]] void ReportGap(int f);
    void AddTextureWidget();
    // Every sprite name of the action against the sprite's atlas, at the first drawn frame after
    // a Reset; a name the atlas lacks is one warning per atlas and name.
    void CheckSprites();
    void ReportMissingSprite(const engine::Atlas& a, const std::string& name, int frame);
    // This player's place in the list UpdateAll walks.
    void Enlist();
    void Delist();
    uint32_t passSlot_ = UINT32_MAX;
    std::weak_ptr<const AnimationAction> checkedAction_;
    uint64_t checkedAtlas_ = 0;
    // Actions whose missing frame this player has reported.
    std::vector<std::weak_ptr<const AnimationAction>> reportedGaps_;
};
