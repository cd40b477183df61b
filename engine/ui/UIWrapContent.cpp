/*
 * Keeps a strip of evenly spaced children around the centre of the nearest scroll view's visible
 * part. Start takes the list of children and lines them up; each LateUpdate then compares them
 * with the clip centre and moves one that lies over half the strip away by a whole strip length.
 * The row a child shows is stored nowhere: it is worked out from its position.
 */
#include "engine/ui/UIWrapContent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScrollView.h"

namespace engine {

UIWrapContent::UIWrapContent() = default;
UIWrapContent::~UIWrapContent() = default;

UIScrollView* UIWrapContent::view() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* v = t->gameObject()->GetComponent<UIScrollView>()) return v;
    return nullptr;
}

bool UIWrapContent::horizontal() const {
    UIScrollView* v = view();
    return v && v->movement == UIScrollView::Movement::Horizontal;
}

void UIWrapContent::Start() {
    SortBasedOnScrollMovement();
    WrapContent();
}

void UIWrapContent::SortBasedOnScrollMovement() {
    // The child list is taken only here: a child added later is not recycled until this runs
    // again.
    children_.clear();
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) children_.push_back(t->GetChild(i));
    bool h = horizontal();
    for (size_t i = 0; i < children_.size(); ++i) {
        Vector3 p = children_[i]->localPosition();
        if (h) p.x = static_cast<float>(i) * itemSize;
        else p.y = -static_cast<float>(i) * itemSize;
        children_[i]->setLocalPosition(p);
        if (onInitializeItem)
            onInitializeItem(children_[i]->gameObject(), static_cast<int>(i), static_cast<int>(i));
    }
}

void UIWrapContent::WrapContent() {
    UIScrollView* v = view();
    if (!v || !v->panel() || children_.empty() || itemSize <= 0) return;
    UIPanel* panel = v->panel();
    Vector4 clip = panel->finalClipRegion();
    // The view's centre and half extent in this object's units.
    Vector3 world = panel->transform()->TransformPoint({clip.x, clip.y, 0});
    Vector3 centre = transform()->InverseTransformPoint(world);
    bool h = horizontal();
    // Half the strip: 5 children of size 100 give 250, so a child at -260 from the centre moves by
    // 500 to 240.
    float extent = itemSize * static_cast<float>(children_.size()) * 0.5f;
    float half = (h ? clip.z : clip.w) * 0.5f;
    bool bounded = minIndex < maxIndex;
    for (size_t i = 0; i < children_.size(); ++i) {
        Transform* c = children_[i];
        Vector3 p = c->localPosition();
        float along = h ? p.x - centre.x : p.y - centre.y;
        float shift = 0;
        if (along < -extent) shift = extent * 2;
        else if (along > extent) shift = -extent * 2;
        if (shift != 0) {
            Vector3 q = p;
            if (h) q.x += shift;
            else q.y += shift;
            // Vertical rows run towards negative y: y = -500 with size 100 is row 5.
            int real = h ? static_cast<int>(std::lround(q.x / itemSize))
                         : -static_cast<int>(std::lround(q.y / itemSize));
            // A refused move leaves `along` unchanged, so the culling below judges the child at
            // its old place.
            if (!bounded || (real >= minIndex && real <= maxIndex)) {
                c->setLocalPosition(q);
                p = q;
                along += shift;
                if (onInitializeItem) onInitializeItem(c->gameObject(), static_cast<int>(i), real);
            }
        }
        if (cullContent) {
            // One item of margin: with a clip 400 long and size 100, a child is active within 300
            // of the centre.
            bool visible = std::fabs(along) < half + itemSize;
            if (c->gameObject()->activeSelf() != visible) c->gameObject()->SetActive(visible);
        }
    }
}

void UIWrapContent::LateUpdate() {
    profile::Scope phase("UI layout");
    WrapContent();
}

}  // namespace engine
