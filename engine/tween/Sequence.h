#pragma once
// A timeline of tweens and callbacks. Appended items follow each other, joined ones start
// with the last appended, inserted ones start at a given time. Nested tweens are driven by
// the sequence only (their own delay and auto-kill no longer apply); they read their start
// values when the sequence first reaches them, so an appended move starts where the
// previous one ended. Callbacks fire whenever the playhead crosses their time.

#include <vector>

#include "engine/tween/Tween.h"

namespace engine {

class Sequence : public Tween {
public:
    Sequence() : Tween(0, Ease::Linear) {}
    const char* TypeName() const override { return "Sequence"; }

    Sequence& Append(Tween* t);
    Sequence& Prepend(Tween* t);
    Sequence& Join(Tween* t);
    Sequence& Insert(float atPosition, Tween* t);
    Sequence& Append(Tween& t) { return Append(&t); }
    Sequence& Join(Tween& t) { return Join(&t); }
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(Callback cb);
    Sequence& PrependCallback(Callback cb);
    Sequence& InsertCallback(float atPosition, Callback cb);
    size_t itemCount() const { return items_.size(); }

protected:
    void ApplyLoop(int loop, float t, bool silent) override;
    void Release() override;

private:
    struct Item {
        Ref<Tween> tween;  // null for a callback
        Callback callback;
        float start;
        float span;
    };
    // Null (with a log line) for a tween that cannot be nested.
    Ref<Tween> Adopt(Tween* t);
    void Place(Item item);
    void ShiftAll(float by);
    void Render(float local, bool silent);
    void RewindChildren();

    std::vector<Item> items_;  // kept ordered by start, insertion order among equals
    float lastAppendStart_ = 0;
    float lastLocal_ = -1;  // -1: nothing shown yet, so callbacks at 0 fire
    int lastLoop_ = -1;
};

}  // namespace engine
