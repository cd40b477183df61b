/*
 * Measures each child by the widgets on and below it, then makes two passes: the first finds the
 * column widths and row heights, the second moves the children into their slots. Reposition does
 * the whole job and is reached from Start, from LateUpdate when repositionNow is set, or by a
 * direct call. It writes only the x and y of the children's local positions, so their sizes and
 * scales stay as they are.
 */
#include "engine/ui/UITable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIWidget.h"

namespace engine {

// All four corners are converted because a rotated widget's box cannot be had from two opposite
// ones. When the result is false, mn and mx are left as the caller passed them.
bool UIWidgetBounds(const Transform* relativeTo, const Transform* root, Vector2& mn, Vector2& mx) {
    bool any = false;
    for (UIWidget* w : root->gameObject()->GetComponentsInChildren<UIWidget>()) {
        if (!w->enabled() || !w->gameObject()->activeInHierarchy()) continue;
        Vector3 c[4];
        w->worldCorners(c);
        for (const Vector3& p : c) {
            Vector3 l = relativeTo->InverseTransformPoint(p);
            if (!any) mn = mx = {l.x, l.y}, any = true;
            mn.x = std::min(mn.x, l.x), mn.y = std::min(mn.y, l.y);
            mx.x = std::max(mx.x, l.x), mx.y = std::max(mx.y, l.y);
        }
    }
    return any;
}

std::vector<Transform*> UITable::GetChildList() const {
    std::vector<Transform*> list;
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (!hideInactive || c->gameObject()->activeSelf()) list.push_back(c);
    }
    // Names are compared character by character, so item10 comes before item2; equal names keep
    // their sibling order.
    if (sorting == Sorting::Alphabetic)
        std::stable_sort(list.begin(), list.end(), [](Transform* a, Transform* b) {
            return a->gameObject()->name() < b->gameObject()->name();
        });
    return list;
}

void UITable::Reposition() {
    // Cleared before the work, so that onReposition can set it again to ask for another layout.
    repositionNow = false;
    std::vector<Transform*> cells = GetChildList();
    struct Box {
        Vector2 min, max;
    };
    std::vector<Box> boxes(cells.size());
    // Sizes in the table's units (a scaled cell counts at its scaled size), relative to each
    // cell's origin.
    for (size_t i = 0; i < cells.size(); ++i) {
        // A cell with no visible widget still takes a slot: zero size at its own origin, plus the
        // padding.
        if (!UIWidgetBounds(transform(), cells[i], boxes[i].min, boxes[i].max)) {
            boxes[i] = {};
            continue;
        }
        Vector3 at = cells[i]->localPosition();
        boxes[i].min = boxes[i].min - Vector2{at.x, at.y};
        boxes[i].max = boxes[i].max - Vector2{at.x, at.y};
    }
    // With 5 cells and 2 columns, rows is (5 + 1) / 2 = 3. The minimum of 1 keeps the divisions
    // below valid when columns is 0 and there are no children.
    size_t perRow = columns > 0 ? static_cast<size_t>(columns) : std::max<size_t>(1, cells.size());
    size_t rows = (cells.size() + perRow - 1) / perRow;
    std::vector<float> widths(perRow, 0), heights(rows, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        widths[i % perRow] = std::max(widths[i % perRow], boxes[i].max.x - boxes[i].min.x);
        heights[i / perRow] = std::max(heights[i / perRow], boxes[i].max.y - boxes[i].min.y);
    }
    float y = 0;
    for (size_t row = 0; row < rows; ++row) {
        float x = 0;
        for (size_t col = 0; col < perRow; ++col) {
            size_t i = row * perRow + col;
            if (i >= cells.size()) break;
            // The cell's top-left (bottom-left going up) at the padded corner of its slot.
            float left = x + padding.x;
            Vector3 p = cells[i]->localPosition();
            // A centred widget 100 wide has min.x = -50, so without padding the first cell goes to
            // x = 50 and its left edge to 0.
            p.x = left - boxes[i].min.x;
            if (direction == Direction::Down) p.y = -(y + padding.y) - boxes[i].max.y;
            else p.y = y + padding.y - boxes[i].min.y;
            cells[i]->setLocalPosition(p);
            x += widths[col] + 2 * padding.x;
        }
        y += heights[row] + 2 * padding.y;
    }
    if (onReposition) onReposition();
}

void UITable::Start() { Reposition(); }

void UITable::LateUpdate() {
    if (!repositionNow) return;
    profile::Scope phase("UI layout");
    Reposition();
}

}  // namespace engine
