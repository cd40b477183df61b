/*
 * Centres a scroll view's content on one child. Update watches for the moment a drag ends and
 * calls Recenter, which picks the nearest active child. CenterOn then stores the offset still to
 * travel, and Update hands it to the view in shrinking steps. Positions are compared in the
 * panel's local space, and without a view and its panel no glide starts.
 */
#include "engine/ui/UICenterOnChild.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScrollView.h"

namespace engine {

UICenterOnChild::UICenterOnChild() = default;
UICenterOnChild::~UICenterOnChild() = default;

UIScrollView* UICenterOnChild::view() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* v = t->gameObject()->GetComponent<UIScrollView>()) return v;
    return nullptr;
}

Vector2 UICenterOnChild::PanelCenter() const {
    UIScrollView* v = view();
    if (!v || !v->panel()) return {};
    Vector4 clip = v->panel()->finalClipRegion();
    return {clip.x, clip.y};
}

void UICenterOnChild::Start() { Recenter(); }

void UICenterOnChild::Recenter() {
    UIScrollView* v = view();
    if (!v || !v->panel()) return;
    Transform* pt = v->panel()->transform();
    Vector2 c = PanelCenter();
    Transform* best = nullptr;
    float bestD = 1e30f;
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        if (!child->gameObject()->activeInHierarchy()) continue;
        // The clip centre is panel-local, so the child's world position is brought into the same
        // space before measuring.
        Vector3 p = pt->InverseTransformPoint(child->position());
        float d = (Vector2{p.x, p.y} - c).magnitude();
        if (d < bestD) bestD = d, best = child;
    }
    if (best) CenterOn(best);
}

void UICenterOnChild::CenterOn(Transform* child) {
    UIScrollView* v = view();
    if (!child || !v || !v->panel()) return;
    Transform* pt = v->panel()->transform();
    Vector3 p = pt->InverseTransformPoint(child->position());
    Vector2 c = PanelCenter();
    // The content moves by the opposite of the child's distance from the centre, on the view's
    // axis only.
    Vector2 d{c.x - p.x, c.y - p.y};
    if (v->movement == UIScrollView::Movement::Vertical) d.x = 0;
    if (v->movement == UIScrollView::Movement::Horizontal) d.y = 0;
    remaining_ = d;
    moving_ = true;
    centered_ = Ref<GameObject>(child->gameObject());
    // Runs as the glide starts, before the content has moved.
    if (onCenter) onCenter(child->gameObject());
}

void UICenterOnChild::Update() {
    UIScrollView* v = view();
    if (!v) return;
    bool dragging = v->isDragging();
    if (wasDragging_ && !dragging) Recenter();
    wasDragging_ = dragging;
    // A drag pauses the glide; on release Recenter normally replaces what was left.
    if (!moving_ || dragging) return;
    // Exponential easing covers the same distance at any frame rate: strength 8 over 0.1 s gives k
    // = 1 - e^-0.8, about 0.55 of the rest.
    float k = 1 - std::exp(-springStrength * std::max(Time::unscaledDeltaTime, 0.0f));
    Vector2 step = remaining_ * k;
    // Easing alone would never arrive, so the last half unit is taken whole.
    if ((remaining_ - step).magnitude() < 0.5f) step = remaining_, moving_ = false;
    remaining_ = remaining_ - step;
    v->MoveRelative({step.x, step.y, 0});
}

}  // namespace engine
