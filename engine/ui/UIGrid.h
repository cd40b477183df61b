#pragma once
// Lays its children out in cells of `cellWidth` x `cellHeight` UI units: along a row (Horizontal)
// or a column (Vertical), `maxPerLine` to a line (0: one line), the first cell at the object's
// origin and lines growing down (or right). Children are taken in sibling order, or sorted by
// name or by their current position. Reposition() runs on the next LateUpdate after a change
// (`repositionNow`) or at once when called; inactive children are skipped when `hideInactive`.
// A cell size of zero or less lays out nothing (logged once).

#include <functional>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Transform;

class UIGrid : public Component {
public:
    const char* TypeName() const override { return "UIGrid"; }
    enum class Arrangement { Horizontal, Vertical };
    enum class Sorting { None, Alphabetic, Horizontal, Vertical };

    Arrangement arrangement = Arrangement::Horizontal;
    Sorting sorting = Sorting::None;
    float cellWidth = 200;
    float cellHeight = 200;
    int maxPerLine = 0;
    bool hideInactive = true;
    bool repositionNow = false;
    std::function<void()> onReposition;

    // The children that take part, in layout order.
    std::vector<Transform*> GetChildList() const;
    void Reposition();

    void Start() override;
    void LateUpdate() override;

private:
    bool warned_ = false;
};

}  // namespace engine
