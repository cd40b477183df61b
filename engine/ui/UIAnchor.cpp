/*
 * Places an object against a reference rectangle by reducing the rectangle's corners to bounds in
 * the parent's space, then solving each axis separately. Start applies the result once and
 * LateUpdate may repeat it, both through UpdateAnchors, which reads the sides afresh on each call.
 * Stretch only fills in those sides, so its effect shows at the next UpdateAnchors.
 */
#include "engine/ui/UIAnchor.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIWidget.h"

namespace engine {

void UIAnchor::Stretch(float inset) {
    // Offsets add along the axis, so the far edges need a negative inset to move inward: bounds
    // -400..400 with inset 10 give -390..390.
    left = {true, 0, inset};
    right = {true, 1, -inset};
    bottom = {true, 0, inset};
    top = {true, 1, -inset};
}

void UIAnchor::UpdateAnchors() {
    Transform* self = transform();
    Transform* parent = self->parent();
    // The target's rectangle in world units: its widget, its position, or the screen.
    Vector3 corners[4];  // bottom-left, top-left, top-right, bottom-right
    if (target) {
        if (auto* w = target->gameObject()->GetComponent<UIWidget>()) {
            w->worldCorners(corners);
        } else {
            Vector3 p = target->position();
            for (auto& c : corners) c = p;
        }
    } else {
        float ppu = UIRoot::PixelsPerUnit(Screen::height);
        float hw = Screen::width / ppu / 2, hh = Screen::height / ppu / 2;
        corners[0] = {-hw, -hh, 0}, corners[1] = {-hw, hh, 0}, corners[2] = {hw, hh, 0},
        corners[3] = {hw, -hh, 0};
        // The screen is where the UI root puts it.
        if (Transform* root = self->root()) {
            for (auto& c : corners) c = root->TransformPoint(c);
        }
    }
    // In the parent's units, where the object's position lives.
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    // A rotated target counts by its axis-aligned bounds; a bare position gives zero extent, so
    // only `absolute` matters.
    for (const Vector3& c : corners) {
        Vector3 l = parent ? parent->InverseTransformPoint(c) : c;
        x0 = std::min(x0, l.x), x1 = std::max(x1, l.x), y0 = std::min(y0, l.y),
        y1 = std::max(y1, l.y);
    }
    auto at = [](const Side& s, float lo, float hi) {
        return lo + (hi - lo) * s.relative + s.absolute;
    };
    // Starting from the current position keeps z and any axis without anchors unchanged.
    Vector3 pos = self->localPosition();
    UIWidget* w = gameObject()->GetComponent<UIWidget>();
    // Without a widget, two edges put the object at their midpoint.
    Vector2 pivot = w ? w->pivotOffset() : Vector2{0.5f, 0.5f};
    float width = w ? static_cast<float>(w->width()) : 0,
          height = w ? static_cast<float>(w->height()) : 0;
    // One axis at a time: two edges size the widget, one edge moves it.
    auto axis = [&](const Side& lo, const Side& hi, float a0, float a1, float& size, float& p,
                    float pv) {
        if (lo.enabled && hi.enabled) {
            float e0 = at(lo, a0, a1), e1 = at(hi, a0, a1);
            // Crossed edges give size zero, and the object then sits on the low edge.
            size = std::max(0.0f, e1 - e0);
            p = e0 + pv * size;
        } else if (lo.enabled) {
            p = at(lo, a0, a1) + pv * size;
        } else if (hi.enabled) {
            // With pivot 0.25 and size 100, the position lies 75 below the high edge.
            p = at(hi, a0, a1) - (1 - pv) * size;
        }
    };
    axis(left, right, x0, x1, width, pos.x, pivot.x);
    axis(bottom, top, y0, y1, height, pos.y, pivot.y);
    self->setLocalPosition(pos);
    if (w)
        w->SetDimensions(static_cast<int>(std::lround(width)),
                         static_cast<int>(std::lround(height)));
}

void UIAnchor::Start() { UpdateAnchors(); }

void UIAnchor::LateUpdate() {
    if (updateAnchors != Update::OnUpdate) return;
    profile::Scope phase("UI layout");
    UpdateAnchors();
}

}  // namespace engine
