/*
 * Moves a panel's content under drags, wheel steps and direct positioning, and keeps it inside the
 * clip region. Everything is measured in panel-local units: Bounds gives the content's box,
 * finalClipRegion the view, and the difference becomes an offset that MoveRelative applies. Press
 * and Drag move the content while the pointer is down and build up momentum; Update spends that
 * momentum, or the spring's remaining distance, once the pointer is up. RestrictOffset expects a
 * panel, so its callers test panel_ first.
 */
#include "engine/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIWidget.h"

namespace engine {

void UIScrollView::Awake() {
    panel_ = gameObject()->GetComponent<UIPanel>();
    if (panel_) {
        startPosition_ = transform()->localPosition();
        startClipOffset_ = panel_->clipOffset();
    }
}

Vector2 UIScrollView::Constrain(Vector2 d) const {
    if (movement == Movement::Vertical) d.x = 0;
    if (movement == Movement::Horizontal) d.y = 0;
    return d;
}

// The clip region is panel-local and would travel with the object, so shifting its offset by the
// opposite amount keeps the view still while the content passes under it. Both halves must change
// together; z moves only the transform.
void UIScrollView::MoveRelative(Vector3 relative) {
    if (!panel_) return;
    // Component by component: a drag calls this on every pointer step, and the compiler
    // otherwise passes the vector through memory in pieces it cannot forward.
    const float dx = relative.x, dy = relative.y, dz = relative.z;
    Transform* t = transform();
    const Vector3 p = t->localPosition();
    t->setLocalPosition({p.x + dx, p.y + dy, p.z + dz});
    const Vector2 co = panel_->clipOffset();
    panel_->setClipOffset({co.x - dx, co.y - dy});
}

void UIScrollView::ResetPosition() {
    if (!panel_) return;
    momentum_ = {};
    springing_ = false;
    Vector2 mn, mx;
    Bounds(mn, mx);
    if (mn == mx) {  // no content: back to where the view started
        transform()->setLocalPosition(startPosition_);
        panel_->setClipOffset(startClipOffset_);
        return;
    }
    // The start of the content at the start of the view: its top (and left) edge on the clip's.
    Vector4 clip = panel_->finalClipRegion();
    Vector2 off = Constrain({clip.x - clip.z * 0.5f - mn.x, clip.y + clip.w * 0.5f - mx.y});
    MoveRelative({off.x, off.y, 0});
}

Vector2 UIScrollView::GetDragAmount() const {
    if (!panel_) return {};
    Vector2 mn, mx;
    Bounds(mn, mx);
    Vector4 clip = panel_->finalClipRegion();
    // With content 1000 tall and a view of 400, the span is 600; a content top 150 above the
    // view's top gives 150 / 600 = 0.25. Content that fits has no positive span and reads 0, which
    // also avoids dividing by zero.
    float spanX = (mx.x - mn.x) - clip.z, spanY = (mx.y - mn.y) - clip.w;
    float offX = (clip.x - clip.z * 0.5f) - mn.x, offY = mx.y - (clip.y + clip.w * 0.5f);
    return {spanX > 0 ? std::clamp(offX / spanX, 0.0f, 1.0f) : 0.0f,
            spanY > 0 ? std::clamp(offY / spanY, 0.0f, 1.0f) : 0.0f};
}

void UIScrollView::SetDragAmount(float x, float y) {
    if (!panel_) return;
    Vector2 mn, mx;
    Bounds(mn, mx);
    Vector4 clip = panel_->finalClipRegion();
    float spanX = std::max(0.0f, (mx.x - mn.x) - clip.z),
          spanY = std::max(0.0f, (mx.y - mn.y) - clip.w);
    float offX = (clip.x - clip.z * 0.5f) - mn.x, offY = mx.y - (clip.y + clip.w * 0.5f);
    // clamp lets NaN through, and a NaN would then end up in the transform's position. For a span
    // of 600 already scrolled by 150, y = 0.5 moves the content up by 300 - 150 = 150.
    x = std::isnan(x) ? 0 : std::clamp(x, 0.0f, 1.0f),
    y = std::isnan(y) ? 0 : std::clamp(y, 0.0f, 1.0f);
    // Moving the content up by d scrolls d further down; left by d, d further right.
    Vector2 d = Constrain({-(x * spanX - offX), y * spanY - offY});
    momentum_ = {};
    springing_ = false;
    MoveRelative({d.x, d.y, 0});
}

Vector2 UIScrollView::GetViewFraction() const {
    if (!panel_) return {1, 1};
    Vector2 mn, mx;
    Bounds(mn, mx);
    Vector4 clip = panel_->finalClipRegion();
    float w = mx.x - mn.x, h = mx.y - mn.y;
    return {w > clip.z ? clip.z / w : 1.0f, h > clip.w ? clip.w / h : 1.0f};
}

void UIScrollView::Bounds(Vector2& mn, Vector2& mx) const {
    bool any = false;
    mn = mx = {};
    if (!panel_) return;
    Transform* pt = panel_->transform();
    for (UIWidget* w : gameObject()->GetComponentsInChildren<UIWidget>()) {
        // Widgets drawn by another panel, such as one nested below, don't count towards this
        // content's size.
        if (!w->enabled() || w->panel() != panel_) continue;
        Vector3 c[4];
        w->worldCorners(c);
        for (auto& p : c) {
            Vector3 l = pt->InverseTransformPoint(p);
            // The first corner seeds both extremes; starting from zero would stretch the box to
            // include the panel's origin.
            if (!any) {
                mn = mx = {l.x, l.y};
                any = true;
            }
            mn.x = std::min(mn.x, l.x), mn.y = std::min(mn.y, l.y);
            mx.x = std::max(mx.x, l.x), mx.y = std::max(mx.y, l.y);
        }
    }
}

bool UIScrollView::shouldMove() const {
    if (!disableDragIfFits || !panel_) return true;
    Vector2 mn, mx;
    Bounds(mn, mx);
    Vector4 clip = panel_->finalClipRegion();
    bool fitsV = mx.y - mn.y <= clip.w, fitsH = mx.x - mn.x <= clip.z;
    if (movement == Movement::Vertical) return !fitsV;
    if (movement == Movement::Horizontal) return !fitsH;
    // With both axes free, dragging is refused only when the content fits on both.
    return !(fitsV && fitsH);
}

Vector2 UIScrollView::RestrictOffset() const {
    Vector2 mn, mx;
    Bounds(mn, mx);
    Vector4 clip = panel_->finalClipRegion();
    Vector2 off{};
    // Content taller than the view stays inside it; shorter content stays at the top (or left).
    float top = clip.y + clip.w * 0.5f, bottom = clip.y - clip.w * 0.5f;
    // For a view from -200 to 200, content from -850 to 150 leaves a gap at the top and moves up
    // 50; content from -100 to 900 leaves one at the bottom and moves down 100.
    if (mx.y - mn.y <= clip.w || mx.y < top) off.y = top - mx.y;
    else if (mn.y > bottom) off.y = bottom - mn.y;
    float left = clip.x - clip.z * 0.5f, right = clip.x + clip.z * 0.5f;
    if (mx.x - mn.x <= clip.z || mn.x > left) off.x = left - mn.x;
    else if (mx.x < right) off.x = right - mx.x;
    // Empty bounds sit at the origin, and the offset computed from them would drag an empty view
    // there.
    if (mx == mn) return {};
    return Constrain(off);
}

// Returns true when the content was out of place, even if the spring has only been set up and
// nothing has moved yet.
bool UIScrollView::RestrictWithinBounds(bool instant) {
    if (!panel_) return false;
    Vector2 off = RestrictOffset();
    if (std::fabs(off.x) < 0.001f && std::fabs(off.y) < 0.001f) return false;
    if (instant || dragEffect != DragEffect::MomentumAndSpring) {
        MoveRelative({off.x, off.y, 0});
    } else {
        springing_ = true;
        springTarget_ = off;
    }
    return true;
}

void UIScrollView::Press(bool pressed) {
    if (!panel_ || !isActiveAndEnabled()) return;
    if (pressed) {
        pressed_ = true;
        dragged_ = false;
        momentum_ = {};
        springing_ = false;
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (dragged_) {
        // Cleared before onDragFinished runs, so isDragging is already false inside the callback.
        dragged_ = false;
        if (restrictWithinPanel && dragEffect != DragEffect::Momentum) {
            // Inside the bounds the momentum carries on; outside it the spring wins.
            if (RestrictWithinBounds(dragEffect == DragEffect::None)) momentum_ = {};
        }
        if (onDragFinished) onDragFinished();
    }
    if (dragEffect == DragEffect::None) momentum_ = {};
}

void UIScrollView::Drag(Vector2 delta) {
    if (!panel_ || !pressed_ || !isActiveAndEnabled() || !shouldMove()) return;
    Vector2 d = Constrain(delta);
    if (!dragged_) {
        dragged_ = true;
        if (onDragStarted) onDragStarted();
    }
    // Half the old momentum is kept per call, so a steady drag settles at twice the added share:
    // at momentumAmount 35, 10 units per call approach 7.
    if (dragEffect != DragEffect::None) {
        // Momentum follows the recent drag speed, per unit of momentumAmount.
        momentum_ = momentum_ * 0.5f + d * (momentumAmount * 0.01f);
    }
    MoveRelative({d.x, d.y, 0});
}

void UIScrollView::Scroll(float notches) {
    if (!panel_ || pressed_ || !isActiveAndEnabled() || !shouldMove() || notches == 0) return;
    float d = notches * wheelStep;
    // A positive notch moves vertical content down, or horizontal content right, by wheelStep.
    Vector2 delta = movement == Movement::Horizontal ? Vector2{d, 0} : Vector2{0, -d};
    momentum_ = {};
    Vector2 c = Constrain(delta);
    MoveRelative({c.x, c.y, 0});
    if (restrictWithinPanel) RestrictWithinBounds(true);
}

void UIScrollView::Update() {
    if (!panel_ || pressed_) return;
    float dt = Time::unscaledDeltaTime;
    if (dt <= 0) return;
    bool wasMoving = moving_;
    moving_ = false;
    if (momentum_.magnitude() > 0.01f) {
        // Frame-rate independent decay (the drag's momentum halves in about 0.07 s).
        Vector2 step = momentum_ * (dt * 9.0f);
        momentum_ = momentum_ * std::exp(-9.0f * dt);
        MoveRelative({step.x, step.y, 0});
        moving_ = true;
        // Leaving the bounds ends the glide at once, so momentum doesn't work against the pull
        // back.
        if (restrictWithinPanel && RestrictOffset().magnitude() > 0.001f) {
            momentum_ = {};
            if (dragEffect == DragEffect::MomentumAndSpring) RestrictWithinBounds(false);
            else RestrictWithinBounds(true);
        }
    } else {
        momentum_ = {};
    }
    if (springing_) {
        // Spring of strength 13: a fraction of the remaining distance each frame.
        float k = 1.0f - std::exp(-13.0f * dt);
        Vector2 step = springTarget_ * k;
        // An exponential approach never quite arrives, so the last half unit is taken in one step.
        if (springTarget_.magnitude() < 0.5f) step = springTarget_;
        springTarget_ = springTarget_ - step;
        MoveRelative({step.x, step.y, 0});
        moving_ = true;
        if (springTarget_.magnitude() < 0.001f) springing_ = false;
    }
    // Fires on the first update without movement after one with it. Updates are skipped while
    // pressed, so moving_ survives a press, and content caught by the pointer reports its stop
    // only after release.
    if (wasMoving && !moving_ && onStoppedMoving) onStoppedMoving();
}

// An explicit scrollView wins; otherwise the search starts at this object itself and climbs,
// giving null when no ancestor has one.
UIScrollView* UIDragScrollView::target() const {
    if (scrollView) return scrollView;
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* sv = t->gameObject()->GetComponent<UIScrollView>()) return sv;
    return nullptr;
}

}  // namespace engine
