/*
 * Keeps a value between 0 and 1, shows it on the foreground and thumb, and turns a pointer
 * position back into a value. setValue() stores the value, redraws through ForceUpdate() and then
 * runs the handlers; UISlider feeds it from ValueAt(). Drawing and picking share the extent from
 * FullRect(), so Capture() has to record the foreground before ShowSpan() first resizes it.
 */
#include "engine/ui/UIProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIWidget.h"

namespace engine {

namespace {
// A widget's rectangle in its parent's units (position plus its local extent).
void RectInParent(const UIWidget& w, Vector2& mn, Vector2& mx) {
    Vector3 p = w.transform()->localPosition();
    mn = {p.x + w.left(), p.y + w.bottom()};
    mx = {mn.x + w.width(), mn.y + w.height()};
}
}  // namespace

UIProgressBar::UIProgressBar() = default;
UIProgressBar::~UIProgressBar() {
    // A handler may destroy the bar while it is the one reporting.
    if (current == this) current = nullptr;
}

// Shows the starting value without running onChange.
void UIProgressBar::Awake() { ForceUpdate(); }

// Happens once, because after ShowSpan() the foreground's rectangle is just the filled part.
// Without a foreground nothing is marked, so a later call can still record it.
void UIProgressBar::Capture() {
    if (captured_ || !foregroundWidget) return;
    RectInParent(*foregroundWidget, fullMin_, fullMax_);
    captured_ = true;
}

void UIProgressBar::FullRect(Vector2& mn, Vector2& mx) const {
    // Rectangles are in parent units, so the background's can stand in only when both widgets have
    // the same parent.
    if (backgroundWidget && foregroundWidget &&
        backgroundWidget->transform()->parent() == foregroundWidget->transform()->parent()) {
        RectInParent(*backgroundWidget, mn, mx);
        return;
    }
    mn = fullMin_, mx = fullMax_;
}

void UIProgressBar::setValue(float v) {
    // NaN would pass through clamp and never equal value_.
    if (std::isnan(v)) v = 0;
    v = std::clamp(v, 0.0f, 1.0f);
    // With 5 steps, 0.6 becomes round(2.4) / 4 = 0.5. One step is excluded, as it would divide by
    // zero.
    if (numberOfSteps > 1) v = std::round(v * (numberOfSteps - 1)) / (numberOfSteps - 1);
    // Compared after snapping, so dragging within one step runs no handlers.
    if (v == value_) return;
    value_ = v;
    ForceUpdate();
    // Restored at the end, so a handler that sets another bar gets its own `current` back.
    UIProgressBar* prev = current;
    current = this;
    // Handlers may destroy this bar or edit onChange: the handle keeps the object for the loop,
    // and the loop runs over a copy.
    Ref<Component> keep(this);
    auto list = onChange;
    for (auto& fn : list) {
        if (destroyed()) break;
        if (fn) fn();
    }
    current = prev;
}

// On an extent of 0 to 200, the span 0 to 0.25 covers 0 to 50, or 150 to 200 when inverted.
void UIProgressBar::ShowSpan(float from, float to) {
    UIWidget* w = foregroundWidget.get();
    if (!w) return;
    Capture();
    Vector2 mn, mx;
    FullRect(mn, mx);
    float lo = horizontal() ? mn.x : mn.y, hi = horizontal() ? mx.x : mx.y;
    float len = hi - lo;
    float a = inverted() ? hi - to * len : lo + from * len;
    float b = inverted() ? hi - from * len : lo + to * len;
    Vector3 p = w->transform()->localPosition();
    Vector2 pivot = w->pivotOffset();
    int size = static_cast<int>(std::lround(b - a));
    if (horizontal()) {
        w->setWidth(size);
        // Uses the width the widget reports after the change. With a pivot of 0.5, a = 0 and a
        // width of 50, the position is 25.
        p.x = a + pivot.x * w->width();
    } else {
        w->setHeight(size);
        p.y = a + pivot.y * w->height();
    }
    w->transform()->setLocalPosition(p);
}

void UIProgressBar::ForceUpdate() {
    UIWidget* w = foregroundWidget.get();
    if (w) {
        bool filled = false;
        UIFillDirection dir =
            horizontal() ? UIFillDirection::Horizontal : UIFillDirection::Vertical;
        if (auto* s = dynamic_cast<UISprite*>(w); s && s->type == UISprite::Type::Filled) {
            s->fillDirection = dir, s->fillAmount = value_, s->invert = inverted();
            filled = true;
        } else if (auto* t = dynamic_cast<UITexture*>(w); t && t->type == UITexture::Type::Filled) {
            t->fillDirection = dir, t->fillAmount = value_, t->invert = inverted();
            filled = true;
        }
        if (!filled) ShowSpan(0, value_);
    }
    if (thumb && (foregroundWidget || backgroundWidget)) {
        // A filled foreground never goes through ShowSpan(), so its extent may not be recorded
        // yet.
        Capture();
        Vector2 mn, mx;
        FullRect(mn, mx);
        float f = inverted() ? 1 - value_ : value_;
        Vector3 p = thumb->localPosition();
        // The thumb lives beside the widgets (same parent) or anywhere: place it in world units.
        Transform* space =
            (foregroundWidget ? foregroundWidget : backgroundWidget)->transform()->parent();
        Vector3 local = horizontal() ? Vector3{mn.x + (mx.x - mn.x) * f, (mn.y + mx.y) / 2, 0}
                                     : Vector3{(mn.x + mx.x) / 2, mn.y + (mx.y - mn.y) * f, 0};
        Vector3 world = space ? space->TransformPoint(local) : local;
        Transform* tp = thumb->parent();
        Vector3 there = tp ? tp->InverseTransformPoint(world) : world;
        // Only the coordinate along the bar is written; the thumb keeps its own offset across it.
        if (horizontal()) p.x = there.x;
        else p.y = there.y;
        thumb->setLocalPosition(p);
    }
}

// The result can fall outside 0..1 when the point is past an end; setValue() clamps it.
float UIProgressBar::ValueAt(Vector2 world) const {
    UIWidget* ref = foregroundWidget ? foregroundWidget.get() : backgroundWidget.get();
    if (!ref) return value_;
    Vector2 mn, mx;
    FullRect(mn, mx);
    Transform* space = ref->transform()->parent();
    Vector3 l =
        space ? space->InverseTransformPoint({world.x, world.y, 0}) : Vector3{world.x, world.y, 0};
    float lo = horizontal() ? mn.x : mn.y, hi = horizontal() ? mx.x : mx.y;
    // A bar with no length keeps its value instead of dividing by zero.
    if (hi <= lo) return value_;
    float f = ((horizontal() ? l.x : l.y) - lo) / (hi - lo);
    return inverted() ? 1 - f : f;
}

void UISlider::OnPress(bool down) {
    if (!down || !isActiveAndEnabled()) return;
    // ValueAt() is const and cannot record the extent itself.
    Capture();
    setValue(ValueAt(UICamera::ScreenToWorld(UICamera::events().lastEventPosition)));
}

// Uses the pointer's position, not the delta, so the value cannot drift from the pointer.
void UISlider::OnDrag(Vector2) {
    if (!isActiveAndEnabled()) return;
    setValue(ValueAt(UICamera::ScreenToWorld(UICamera::events().lastEventPosition)));
}

}  // namespace engine
