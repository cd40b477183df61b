#pragma once
// Lays its children out in a table whose cells take their own sizes: each child's size is the
// bounds of the widgets on it and below it; a column is as wide as its widest cell, a row as tall
// as its tallest. `columns` cells to a row (0: one row), rows going down (or up), `padding` UI
// units around every cell, the first cell's top-left at the object's origin. Children are taken
// in sibling order or by name; inactive ones are skipped when `hideInactive`.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Transform;

class UITable : public Component {
public:
    const char* TypeName() const override { return "UITable"; }
    enum class Direction { Down, Up };
    enum class Sorting { None, Alphabetic };

    int columns = 0;
    Direction direction = Direction::Down;
    Sorting sorting = Sorting::None;
    Vector2 padding{0, 0};
    bool hideInactive = true;
    bool repositionNow = false;
    std::function<void()> onReposition;

    std::vector<Transform*> GetChildList() const;
    void Reposition();

    void Start() override;
    void LateUpdate() override;
};

// Bounds (min and max corner, in `relativeTo`'s local units) of the enabled widgets on `root` and
// below it; false when there are none.
bool UIWidgetBounds(const Transform* relativeTo, const Transform* root, Vector2& min, Vector2& max);

}  // namespace engine
