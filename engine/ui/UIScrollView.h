#pragma once
// Drags its panel's content: a drag moves the panel's object by the drag and the clip offset
// back by as much (the panel reports onClipMove). On release the content springs back inside
// the view when `restrictWithinPanel` is set, and with momentum it keeps moving and slows down.
// ResetPosition shows the start of the content: its top edge (left for horizontal views) on
// the view's.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class UIPanel;

class UIScrollView : public Component {
public:
    const char* TypeName() const override { return "UIScrollView"; }
    enum class Movement { Horizontal, Vertical, Unrestricted };
    enum class DragEffect { None, Momentum, MomentumAndSpring };

    Movement movement = Movement::Vertical;
    DragEffect dragEffect = DragEffect::MomentumAndSpring;
    float momentumAmount = 35;
    bool restrictWithinPanel = true;
    bool disableDragIfFits = false;
    std::function<void()> onDragStarted;
    std::function<void()> onDragFinished;
    std::function<void()> onStoppedMoving;

    UIPanel* panel() const { return panel_; }
    bool isDragging() const { return pressed_ && dragged_; }
    Vector2 currentMomentum() const { return momentum_; }

    // Pointer events (routed by the event system from colliders at or below this object).
    void Press(bool pressed);
    // Drag by `delta` UI units (as the pointer moved).
    void Drag(Vector2 delta);
    // The mouse wheel over the view: `notches` away from the user move the content down (back
    // toward its start), `wheelStep` UI units each, kept inside the view.
    void Scroll(float notches);
    float wheelStep = 40;
    // Moves the content by `relative` (panel-local units), shifting the clip offset back.
    void MoveRelative(Vector3 relative);
    // Puts the start of the content at the start of the view (top, or left when horizontal;
    // both when unrestricted); without content, back to where the view started.
    void ResetPosition();
    // How far the content is scrolled, 0..1 on each axis: 0 shows its left (top) edge at the
    // view's, 1 its right (bottom) edge; 0 when it fits the view.
    Vector2 GetDragAmount() const;
    // Scrolls to that amount (each axis clamped to 0..1), at once.
    void SetDragAmount(float x, float y);
    // The part of the content the view shows, 0..1 on each axis (1 when it fits).
    Vector2 GetViewFraction() const;
    // Content bounds in panel-local units: (centre x, centre y, width, height); zero size when
    // the panel holds no widget.
    void Bounds(Vector2& min, Vector2& max) const;
    // Moves the content back inside the view (at once, or by the spring over the next frames).
    bool RestrictWithinBounds(bool instant);
    bool shouldMove() const;

    void Awake() override;
    void Update() override;

private:
    Vector2 Constrain(Vector2 delta) const;
    // Offset that puts the content back inside the clip region, panel-local.
    Vector2 RestrictOffset() const;
    UIPanel* panel_ = nullptr;
    Vector3 startPosition_{};
    Vector2 startClipOffset_{};
    bool pressed_ = false;
    bool dragged_ = false;
    Vector2 momentum_{};
    bool springing_ = false;
    Vector2 springTarget_{};  // remaining movement of the spring
    bool moving_ = false;
};

// Forwards drags on this object's collider to a scroll view (the nearest one above when unset).
class UIDragScrollView : public Component {
public:
    const char* TypeName() const override { return "UIDragScrollView"; }
    UIScrollView* scrollView = nullptr;
    UIScrollView* target() const;
};

}  // namespace engine
