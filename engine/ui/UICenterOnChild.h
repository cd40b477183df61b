#pragma once
// Paging for a list in a scroll view: put on the object that holds the items (a grid, say)
// below the scroll view's panel; when a drag of the view ends, the child nearest the view's
// centre glides to the centre (at `springStrength`, per second) and `onCenter` runs with it.
// CenterOn(child) does the same for any child; `centeredObject` is the last one centred.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/object/Object.h"

namespace engine {

class Transform;
class UIScrollView;

class UICenterOnChild : public Component {
public:
    const char* TypeName() const override { return "UICenterOnChild"; }
    UICenterOnChild();
    ~UICenterOnChild() override;

    float springStrength = 8;
    std::function<void(GameObject*)> onCenter;
    GameObject* centeredObject() const { return centered_.get(); }

    // Centres the child nearest the view's centre.
    void Recenter();
    void CenterOn(Transform* child);

    void Start() override;
    void Update() override;

private:
    UIScrollView* view() const;
    Vector2 PanelCenter() const;  // in panel-local units
    Ref<GameObject> centered_;
    bool wasDragging_ = false;
    bool moving_ = false;
    Vector2 remaining_{};  // panel-local movement still to do
};

}  // namespace engine
