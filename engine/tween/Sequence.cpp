/*
 * Builds a timeline of tweens and callbacks and plays it by moving a playhead across it. The
 * building calls take a tween over from TweenManager through Adopt and insert it with Place; once
 * the sequence has started they change nothing. During play ApplyLoop turns loop and progress into
 * a playhead position, and Render compares that with lastLocal_ to choose the items to show or
 * fire.
 */
#include "engine/tween/Sequence.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/tween/TweenManager.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Anim};
}  // namespace

namespace engine {

Ref<Tween> Sequence::Adopt(Tween* t) {
    if (started_) {
        kLog.Warning("Tween: a sequence cannot be changed once it has started");
        return nullptr;
    }
    if (!t || t->killed() || t == this) return nullptr;
    if (t->parent_ || t->started_) {
        kLog.Warning("Tween: a tween that is nested or running cannot be added to a sequence");
        return nullptr;
    }
    Ref<Tween> keep(t);  // the manager's reference goes below
    t->parent_ = this;
    t->autoKill_ = false;
    t->delay_ = t->delayElapsed_ = 0;
    // An endless child would have no finite span, so nothing could be placed after it.
    if (t->loops_ < 0) t->loops_ = 1;
    TweenManager::Instance().Forget(t);
    return keep;
}

void Sequence::Place(Item item) {
    // upper_bound puts the item behind those with an equal start, which keeps insertion order
    // among them.
    auto at = std::upper_bound(items_.begin(), items_.end(), item.start,
                               [](float s, const Item& i) { return s < i.start; });
    items_.insert(at, std::move(item));
    for (const Item& i : items_) duration_ = std::max(duration_, i.start + i.span);
}

void Sequence::ShiftAll(float by) {
    for (Item& i : items_) i.start += by;
    lastAppendStart_ += by;
    duration_ += by;
}

Sequence& Sequence::Append(Tween* t) {
    Ref<Tween> r = Adopt(t);
    if (!r) return *this;
    // Join reads this later. After a 2 s tween, a 1 s interval and a 3 s tween, it is 3 and the
    // duration is 6.
    lastAppendStart_ = duration_;
    Place({r, nullptr, duration_, t->Duration(true)});
    return *this;
}

Sequence& Sequence::Prepend(Tween* t) {
    Ref<Tween> r = Adopt(t);
    if (!r) return *this;
    float span = t->Duration(true);
    ShiftAll(span);
    lastAppendStart_ = 0;
    Place({r, nullptr, 0, span});
    return *this;
}

Sequence& Sequence::Join(Tween* t) {
    Ref<Tween> r = Adopt(t);
    if (!r) return *this;
    Place({r, nullptr, lastAppendStart_, t->Duration(true)});
    return *this;
}

Sequence& Sequence::Insert(float atPosition, Tween* t) {
    Ref<Tween> r = Adopt(t);
    if (!r) return *this;
    Place({r, nullptr, std::max(0.0f, atPosition), t->Duration(true)});
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    // Only the length grows, so a following Join still starts with the last appended tween.
    if (!started_) duration_ += std::max(0.0f, seconds);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (!started_) ShiftAll(std::max(0.0f, seconds));
    return *this;
}

Sequence& Sequence::AppendCallback(Callback cb) {
    if (!started_) Place({nullptr, std::move(cb), duration_, 0});
    return *this;
}

Sequence& Sequence::PrependCallback(Callback cb) {
    if (!started_) Place({nullptr, std::move(cb), 0, 0});
    return *this;
}

Sequence& Sequence::InsertCallback(float atPosition, Callback cb) {
    if (!started_) Place({nullptr, std::move(cb), std::max(0.0f, atPosition), 0});
    return *this;
}

void Sequence::Render(float local, bool silent) {
    // Hold the items: a callback may kill this sequence and drop its owner's reference.
    Ref<Sequence> self(this);
    float last = lastLocal_;
    // Stored before any item runs, while the comparisons below use the old position in last.
    lastLocal_ = local;
    auto show = [&](Item& i) {
        Tween& t = *i.tween;
        // A nested tween whose object is gone stops silently; the rest of the timeline runs.
        if (t.hasTarget_ && !t.target_) return;
        t.EnsureStarted(silent);
        // The clamp lets a large step finish what it passes: with start 1 and span 2, moving from
        // 0.5 to 4 shows the child at 2, its end.
        t.GotoFull(std::clamp(local - i.start, 0.0f, i.span), silent);
    };
    if (local >= last) {
        for (size_t k = 0; k < items_.size() && !killed(); ++k) {
            Item& i = items_[k];
            if (!i.tween) {
                // The old position is excluded and the new one included, so a callback fires once
                // per crossing even when a step lands exactly on it.
                if (i.start > last && i.start <= local && !silent) Fire(i.callback);
            } else if (local >= i.start && (last < i.start + i.span || !i.tween->started_)) {
                show(i);
            }
        }
    } else {
        // Backward play visits items last to first, so where children share a property the earlier
        // one writes last.
        for (size_t k = items_.size(); k-- > 0 && !killed();) {
            Item& i = items_[k];
            if (!i.tween) {
                if (i.start >= local && i.start < last && !silent) Fire(i.callback);
            } else if (i.tween->started_ && last > i.start && local < i.start + i.span) {
                show(i);
            }
        }
    }
}

void Sequence::RewindChildren() {
    // Last to first, so a property moved by several children ends at the start value of the
    // earliest. Children that never started have no start value to return to.
    for (size_t k = items_.size(); k-- > 0;) {
        Item& i = items_[k];
        if (i.tween && i.tween->started_) {
            i.tween->GotoFull(0, true);
            i.tween->completed_ = false;
        }
    }
}

void Sequence::Release() {
    Tween::Release();
    auto items = std::move(items_);
    items_.clear();
    // Adopted children are no longer in the manager's lists, so their callbacks and accessors are
    // let go from here.
    for (Item& i : items)
        if (i.tween) i.tween->Release();
}

void Sequence::ApplyLoop(int loop, float t, bool silent) {
    Ref<Sequence> self(this);
    if (loop != lastLoop_) {
        if (lastLoop_ >= 0) {
            // Finish the loop we were in before starting the next one.
            bool backward = loopType_ == LoopType::Yoyo && (lastLoop_ & 1);
            Render(backward ? 0 : duration_, silent);
            if (killed()) return;
            if (loopType_ != LoopType::Yoyo) {
                RewindChildren();
                // Back before 0, so callbacks at 0 fire again in the new loop. Yoyo skips this
                // because its next loop continues from the end just reached.
                lastLocal_ = -1;
            }
        }
        lastLoop_ = loop;
    }
    Render(Eased(t) * duration_, silent);
}

}  // namespace engine
