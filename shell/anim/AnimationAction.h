#pragma once
// One layer of an effect: its frames, either in a frame dictionary (read from effect JSON, in
// file order, looked up by frame number) or in a plain list (stored in effect templates).

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/core/Math.h"
#include "engine/core/TrackedName.h"

struct AnimationFrameData {
    int frame = 0;
    bool isKeyFrame = false;
    engine::TrackedName bitmapName;
    float scaleX = 0;
    float scaleY = 0;
    float rotation = 0;        // degrees
    engine::Vector2 position;  // x to the right, y downward, UI units
    float alpha = 1;
    bool hasAlpha = false;
    bool isEmpty = false;
    int flipX = 0;
    // The turn a player gives its object for `rotation` (Euler z of -rotation), remembered with
    // the bits of the rotation it was made from: the players of one action share their frames.
    const engine::Quaternion& Turn() const {
        uint32_t bits = std::bit_cast<uint32_t>(rotation);
        if (!turnMade_ || bits != turnBits_) {
            turn_ = engine::Quaternion::AngleAxis(-rotation, {0, 0, 1});
            turnBits_ = bits;
            turnMade_ = true;
        }
        return turn_;
    }
    // The sprite of bitmapName in `atlas` (null when it has none), remembered for the last
    // atlas asked by its instance id and for the name by its revision: looked up once per
    // atlas and name, not per draw, and right again after the name or the atlas changes.
    const engine::AtlasSprite* SpriteIn(const engine::Atlas& atlas) const {
        if (!spriteMade_ || spriteAtlas_ != atlas.instanceId() ||
            spriteName_ != bitmapName.revision()) {
            sprite_ = atlas.GetSprite(bitmapName);
            spriteAtlas_ = atlas.instanceId();
            spriteName_ = bitmapName.revision();
            spriteMade_ = true;
        }
        return sprite_;
    }
    // Turn()'s and SpriteIn()'s memos; not data of the frame.
    mutable engine::Quaternion turn_;
    mutable uint32_t turnBits_ = 0;
    mutable bool turnMade_ = false;
    mutable bool spriteMade_ = false;
    mutable const engine::AtlasSprite* sprite_ = nullptr;
    mutable uint64_t spriteAtlas_ = 0;
    mutable uint64_t spriteName_ = 0;
};
using FramePtr = std::shared_ptr<AnimationFrameData>;

// Frame number -> frame, iterated in insertion (file) order.
class FrameDict {
public:
    using Entry = std::pair<int, FramePtr>;
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // False when the number is taken already.
    bool Add(int frame, FramePtr data);
    // Null when there is no frame of that number. Frames numbered by position take the fast path.
    AnimationFrameData* Find(int frame) const {
        if (frame >= 0 && static_cast<size_t>(frame) < entries_.size() &&
            entries_[frame].first == frame)
            return entries_[frame].second.get();
        auto it = index_.find(frame);
        return it == index_.end() ? nullptr : entries_[it->second].second.get();
    }
    FramePtr Get(int frame) const;
    bool Remove(int frame);
    void Set(int frame, FramePtr data);
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    void Reserve(size_t n) {
        entries_.reserve(n);
        index_.reserve(n);
    }

private:
    std::vector<Entry> entries_;
    std::unordered_map<int, size_t> index_;
};

// Always owned by a shared pointer (the parse cache, templates and scripts share actions).
class AnimationAction : public std::enable_shared_from_this<AnimationAction> {
public:
    std::string actionName;
    int actionIndex = 0;
    int totalFrame = 0;
    std::shared_ptr<FrameDict> frameDict;  // null in actions stored in templates
    std::vector<FramePtr> listFrame;
    bool isReplaceByTexture = false;
    std::string replaceTexturePath;

    int GetKeyFrameCount() const;
    // 1 + the number of the first key frame (file order), 0 without key frames.
    int getKeyFrameIndex() const;
    // The frame the player draws at index `f` (by number in frameDict, by position in
    // listFrame); null when there is none.
    AnimationFrameData* FrameAt(int f) const {
        if (frameDict) return frameDict->Find(f);
        if (f < 0 || static_cast<size_t>(f) >= listFrame.size()) return nullptr;
        return listFrame[f].get();
    }
    // Frames stored: entries of frameDict when it exists, else of listFrame.
    int StoredFrames() const {
        return static_cast<int>(frameDict ? frameDict->size() : listFrame.size());
    }
};
using ActionPtr = std::shared_ptr<AnimationAction>;
using ActionList = std::vector<ActionPtr>;
