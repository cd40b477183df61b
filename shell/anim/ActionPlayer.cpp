#include "shell/anim/ActionPlayer.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/UITools.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Anim};
}  // namespace

void ActionPlayer::ComputeRate() {
    // The product is an integer setting times an integer rate; 0 gives an infinite rate.
    int perSecond = mFPS * AppConst::PlaySpeed;
    rate = 1.0f / static_cast<float>(perSecond);
}

namespace {
// Every woken player in waking order, with its scene; a player that goes leaves a hole, closed
// up between passes.
struct PassEntry {
    ActionPlayer* player;
    const engine::Scene* scene;
};
struct PassList {
    std::vector<PassEntry> entries;
    size_t live = 0;
    bool running = false;  // a pass is walking `entries`: holes stay until it ends
};
// Never destroyed: players still referenced at exit may go after every other static.
PassList& Pass() {
    static PassList& list = *new PassList;
    return list;
}
}  // namespace

void ActionPlayer::Enlist() {
    engine::Scene* scene = gameObject() ? gameObject()->scene() : nullptr;
    if (passSlot_ != UINT32_MAX || !scene) return;
    PassList& list = Pass();
    passSlot_ = static_cast<uint32_t>(list.entries.size());
    list.entries.push_back({this, scene});
    ++list.live;
    scene->AddUpdatePass(&ActionPlayer::UpdateAll);
}

void ActionPlayer::Delist() {
    PassList& list = Pass();
    if (passSlot_ < list.entries.size() && list.entries[passSlot_].player == this) {
        list.entries[passSlot_].player = nullptr;
        --list.live;
    }
    passSlot_ = UINT32_MAX;
}

// How many players ahead UpdateAll fetches (16 measured best of 4 to 32).
constexpr size_t kPassAhead = 16;

void ActionPlayer::UpdateAll(engine::Scene& scene) {
    PassList& list = Pass();
    if (list.running) return;
    auto& entries = list.entries;
    if (entries.size() > 64 && list.live < entries.size() / 2) {
        size_t k = 0;
        for (const PassEntry& e : entries)
            if (e.player) {
                e.player->passSlot_ = static_cast<uint32_t>(k);
                entries[k++] = e;
            }
        entries.resize(k);
    }
    list.running = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{list.running};
    float step = std::min(engine::Time::unscaledDeltaTime, kMaxStep);
    size_t n = entries.size();  // players woken during the pass wait for the next one
    auto tick = [&](size_t i) {
        const PassEntry& e = entries[i];
        ActionPlayer* p = e.player;
        if (!p || e.scene != &scene || !p->running()) return;
        try {
            p->Tick(step);
        } catch (const std::exception& ex) {
            kLog.Error("ActionPlayer.Update failed: {}", ex.what());
        }
    };
    size_t i = 0;
    // The players lie apart in memory: each one's tick fields are fetched a few players ahead,
    // so that a pass where most players draw nothing waits on none of them. A callback may add
    // players (the list may move), never remove entries: indices stay valid.
    for (; i + kPassAhead < n; ++i) {
        if (const ActionPlayer* ahead = entries[i + kPassAhead].player) {
            __builtin_prefetch(&ahead->mActive);
            __builtin_prefetch(&ahead->action);
        }
        tick(i);
    }
    for (; i < n; ++i) tick(i);
}

ActionPlayer::~ActionPlayer() { Delist(); }

void ActionPlayer::OnDestroy() { Delist(); }

void ActionPlayer::Awake() {
    Enlist();
    ComputeRate();
    if (!sprite) sprite = GetComponent<engine::UISprite>();
    if (sprite) sprite->setAlpha(0);
}

void ActionPlayer::Reset(ActionPtr a, engine::Ref<engine::Atlas> uiAtlas, int d, bool loop) {
    atlas = std::move(uiAtlas);
    action = std::move(a);
    currentFrame = 0;
    mDelta = 0;
    isLoop = loop;
    mActive = false;
    depth = d;
    if (action && action->isReplaceByTexture) {
        useTexture = true;
        textureFilePath = action->replaceTexturePath;
        if (!uiTexture) AddTextureWidget();
        uiTexture->transform()->setLocalPosition({0, 0, 0});
        uiTexture->setDepth(d);
    } else {
        useTexture = false;
        textureFilePath.clear();
    }
    resetDepth(d);
    isTrigger = false;
    spritesChecked_ = false;
}

void ActionPlayer::CheckSprites() {
    // Once per action and atlas, not per drawn frame: a replay from the pool checks nothing.
    spritesChecked_ = true;
    const engine::Atlas* a = sprite ? sprite->atlas.get() : nullptr;
    if (!a || (checkedAction_.lock() == action && checkedAtlas_ == a->instanceId())) return;
    checkedAction_ = action;
    checkedAtlas_ = a->instanceId();
    auto check = [&](const AnimationFrameData* frame) {
        if (frame && !frame->isEmpty && !frame->SpriteIn(*a))
            ReportMissingSprite(*a, frame->bitmapName.str(), frame->frame);
    };
    if (action->frameDict)
        for (const auto& [n, frame] : *action->frameDict) check(frame.get());
    else
        for (const auto& frame : action->listFrame) check(frame.get());
}

namespace {
std::unordered_set<std::string>& ReportedSprites() {
    static std::unordered_set<std::string> reported;
    return reported;
}
}  // namespace

void ActionPlayer::ForgetReportedSprites() { ReportedSprites().clear(); }

void ActionPlayer::ReportMissingSprite(const engine::Atlas& a, const std::string& name, int frame) {
    if (!ReportedSprites().insert(a.name() + '\n' + name).second) return;
    kLog.Warning(
        "ActionPlayer {}: action \"{}\", frame {}: sprite \"{}\" is not in atlas \"{}\": nothing "
        "is drawn",
        gameObject()->name(), action->actionName, frame, name, a.name());
}

void ActionPlayer::AddTextureWidget() {
    uiTexture = engine::UITools::AddWidget<engine::UITexture>(gameObject(), depth);
}

void ActionPlayer::resetDepth(int d) {
    depth = d;
    if (uiTexture) uiTexture->setDepth(d);
    if (sprite) sprite->setDepth(d);
}

void ActionPlayer::ReportGap(int f) {
    // The player stays on this frame for good: said once, not on every tick that meets it.
    bool reported = std::any_of(reportedGaps_.begin(), reportedGaps_.end(), [&](auto& w) {
        return !w.owner_before(action) && !action.owner_before(w);
    });
    if (reported) return;
    std::erase_if(reportedGaps_, [](auto& w) { return w.expired(); });
    reportedGaps_.emplace_back(action);
    kLog.Error(
        "ActionPlayer {}: action \"{}\" has no frame {}: the player stops there (a non-looping "
        "effect never finishes)",
        gameObject()->name(), action->actionName, f);
}

// In Advance, its one caller: a drawn frame makes one call, not two.
[[gnu::always_inline]] inline bool ActionPlayer::DrawFrame(int f) {
    const AnimationFrameData* frame = action->FrameAt(f);
    if (!frame) [[unlikely]] {
        ReportGap(f);
        return false;
    }
    if (frame->isEmpty) {
        if (uiTexture) uiTexture->setAlpha(0);
        if (sprite) sprite->setAlpha(0);
    } else {
        if (!isJustAction) {
            if (!useTexture || textureFilePath.empty()) {
                if (!sprite) {
                    sprite = AddComponent<engine::UISprite>();
                    sprite->type = engine::UISprite::Type::Simple;
                    sprite->atlas = atlas;
                    sprite->setDepth(depth);
                    sprite->setEnabled(true);
                }
                if (!spritesChecked_) CheckSprites();
                // The frame keeps its sprite of the atlas (no look-up or name compare per draw);
                // the size follows the sprite, so it is redone only when the sprite changes.
                const engine::Atlas* a = sprite->atlas ? sprite->atlas.get() : nullptr;
                const engine::AtlasSprite* s = a ? frame->SpriteIn(*a) : nullptr;
                if (s) sprite->ShowSpriteOf(*a, frame->bitmapName, *s);
                else if (sprite->spriteName.Assign(frame->bitmapName)) sprite->MakePixelPerfect();
                sprite->setAlpha(frame->alpha);
            } else if (!isTrigger) {
                isTrigger = true;
                if (sprite) {
                    sprite->setAlpha(1);
                    sprite->spriteName.clear();
                }
                if (!uiTexture) AddTextureWidget();
                uiTexture->mainTexture = ResManager::Ins()->GetTexture(textureFilePath);
                uiTexture->MakePixelPerfect();
                uiTexture->transform()->setLocalPosition({0, 0, 0});
                uiTexture->setDepth(depth);
                uiTexture->gameObject()->SetActive(true);
                uiTexture->setAlpha(1);
            }
        }
        float s = frame->flipX == 1 ? -1.0f : 1.0f;
        // Euler (0, 0, -rotation), the one turn it holds.
        transform()->SetLocalPlacement({frame->position.x, -frame->position.y, 0}, frame->Turn(),
                                       {s * frame->scaleX, frame->scaleY, 0});
    }
    if (frame->isKeyFrame && OnKeyFrame) OnKeyFrame(gameObject());
    return true;
}

void ActionPlayer::Advance() {
    // The span covers the frames drawn; a tick that draws nothing is a compare and an add.
    engine::profile::Scope phase("players");
    int f = currentFrame;
    if (!DrawFrame(f)) return;
    ++currentFrame;
    if (currentFrame >= action->totalFrame) {
        currentFrame = 0;
        mActive = isLoop;
        if (!isLoop && onComplete) onComplete(gameObject());
    }
    if (onEnterFrame) onEnterFrame(f);
}
