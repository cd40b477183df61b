#pragma once
// Recycles a few item objects for a long list inside a scroll view: its children, `itemSize`
// units apart along the view's axis, are moved from the side that scrolled out of sight to the
// side that comes into it, so that a handful of items show any number of rows. Each move calls
// `onInitializeItem(item, wrapIndex, realIndex)`: wrapIndex is the child's place among the
// items, realIndex the row it now shows (0 at the first row, counting down a vertical list or
// right along a horizontal one). With minIndex < maxIndex rows outside that range are not shown
// (items stop there); `cullContent` hides items outside the view.

#include <functional>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Transform;
class UIScrollView;

class UIWrapContent : public Component {
public:
    const char* TypeName() const override { return "UIWrapContent"; }
    UIWrapContent();
    ~UIWrapContent() override;

    int itemSize = 100;
    bool cullContent = true;
    int minIndex = 0;
    int maxIndex = 0;
    std::function<void(GameObject*, int, int)> onInitializeItem;

    // Puts the children back in a line from the origin and reports each.
    void SortBasedOnScrollMovement();
    void WrapContent();

    void Start() override;
    void LateUpdate() override;

private:
    UIScrollView* view() const;
    bool horizontal() const;
    std::vector<Transform*> children_;
};

}  // namespace engine
