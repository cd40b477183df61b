#pragma once
// Keeps a widget's edges on another rectangle: `target`'s widget (or the object's position when it
// has none), or the screen when there is no target. Each anchored edge sits at `relative` of the
// target's extent on that axis (0: its left or bottom edge, 1: its right or top edge) plus
// `absolute` UI units. Two anchored edges on an axis size the widget; one moves it keeping its
// size. Anchors apply when the component starts and, with `Update::OnUpdate`, every frame (after
// the scripts' own per-frame steps). An object without a widget is moved by its anchors' points.
// Stretch() anchors all four edges to the target's (the whole screen without a target): how a
// background or a full-screen panel follows every screen size.

#include "engine/core/Component.h"
#include "engine/object/Object.h"

namespace engine {

class Transform;

class UIAnchor : public Component {
public:
    const char* TypeName() const override { return "UIAnchor"; }
    enum class Update { OnStart, OnUpdate };
    struct Side {
        bool enabled = false;
        float relative = 0;
        float absolute = 0;
    };

    Ref<Transform> target;  // null: the screen
    Side left, right, bottom, top;
    Update updateAnchors = Update::OnUpdate;

    // All four edges on the target's, inset by `inset` units.
    void Stretch(float inset = 0);
    void ResetAndUpdateAnchors() { UpdateAnchors(); }
    void UpdateAnchors();

    void Start() override;
    void LateUpdate() override;
};

}  // namespace engine
