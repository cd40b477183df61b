/*
 * Keeps frames in insertion order in entries_, with index_ mapping each frame number to its
 * position there, and searches an action's frames for key frames. Each change to a FrameDict must
 * keep the two containers in step.
 */
#include "shell/anim/AnimationAction.h"

bool FrameDict::Add(int frame, FramePtr data) {
    if (Find(frame)) return false;
    index_.emplace(frame, entries_.size());
    entries_.emplace_back(frame, std::move(data));
    return true;
}

FramePtr FrameDict::Get(int frame) const {
    auto it = index_.find(frame);
    return it == index_.end() ? nullptr : entries_[it->second].second;
}

// Erasing moves the later entries down, so the index is rebuilt: with frames 5, 6 and 7, removing
// 5 moves 6 from position 1 to 0.
bool FrameDict::Remove(int frame) {
    auto it = index_.find(frame);
    if (it == index_.end()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    return true;
}

void FrameDict::Set(int frame, FramePtr data) {
    auto it = index_.find(frame);
    if (it == index_.end()) {
        Add(frame, std::move(data));
    } else {
        // A replaced frame keeps its place in the iteration order.
        entries_[it->second].second = std::move(data);
    }
}

int AnimationAction::GetKeyFrameCount() const {
    int n = 0;
    if (frameDict) {
        for (const auto& [num, f] : *frameDict) n += f && f->isKeyFrame;
    } else {
        for (const auto& f : listFrame) n += f && f->isKeyFrame;
    }
    return n;
}

// The added 1 keeps 0 free for "none": a key frame numbered 0 gives 1.
int AnimationAction::getKeyFrameIndex() const {
    if (frameDict) {
        for (const auto& [num, f] : *frameDict)
            if (f && f->isKeyFrame) return 1 + f->frame;
    } else {
        for (const auto& f : listFrame)
            if (f && f->isKeyFrame) return 1 + f->frame;
    }
    return 0;
}
