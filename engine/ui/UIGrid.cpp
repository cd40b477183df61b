/*
 * Moves the child transforms of a grid into rows or columns of equal cells, once at Start and
 * afterwards in LateUpdate when repositionNow is set, in the order GetChildList gives.
 */
#include "engine/ui/UIGrid.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace engine {

std::vector<Transform*> UIGrid::GetChildList() const {
    std::vector<Transform*> list;
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (!hideInactive || c->gameObject()->activeSelf()) list.push_back(c);
    }
    switch (sorting) {
        case Sorting::None:
            break;
        case Sorting::Alphabetic:
            std::stable_sort(list.begin(), list.end(), [](Transform* a, Transform* b) {
                return a->gameObject()->name() < b->gameObject()->name();
            });
            break;
        case Sorting::Horizontal:
            std::stable_sort(list.begin(), list.end(), [](Transform* a, Transform* b) {
                return a->localPosition().x < b->localPosition().x;
            });
            break;
        case Sorting::Vertical:
            std::stable_sort(list.begin(), list.end(), [](Transform* a, Transform* b) {
                // Larger y comes first because y grows upwards, so the list runs from top to
                // bottom; equal heights keep sibling order.
                return a->localPosition().y > b->localPosition().y;
            });
            break;
    }
    return list;
}

void UIGrid::Reposition() {
    // Cleared before anything else, so an unusable cell size is not retried each frame and
    // onReposition can request another pass.
    repositionNow = false;
    // Written as negated comparisons so that NaN is refused as well.
    if (!(cellWidth > 0) || !(cellHeight > 0)) {
        if (!warned_)
            kLog.Warningf("UIGrid on %s: cell size %gx%g lays out nothing",
                          gameObject()->name().c_str(), cellWidth, cellHeight);
        warned_ = true;
        return;
    }
    int i = 0;
    for (Transform* c : GetChildList()) {
        int along = maxPerLine > 0 ? i % maxPerLine : i;
        int line = maxPerLine > 0 ? i / maxPerLine : 0;
        Vector3 p = c->localPosition();
        if (arrangement == Arrangement::Horizontal)
            p.x = along * cellWidth, p.y = -line * cellHeight;
        else p.x = line * cellWidth, p.y = -along * cellHeight;
        c->setLocalPosition(p);
        ++i;
    }
    if (onReposition) onReposition();
}

void UIGrid::Start() { Reposition(); }

void UIGrid::LateUpdate() {
    if (!repositionNow) return;
    profile::Scope phase("UI layout");
    Reposition();
}

}  // namespace engine
