#pragma once
// Static placement helpers: one coordinate of a transform, a screen edge of the design height,
// and one widget beside another. The widget operations assume centred pivots and a shared
// parent; they set the item's local position with z = 0.

#include "engine/core/Math.h"

namespace engine {
class Transform;
class UIWidget;
}  // namespace engine

class TransformHelper {
public:
    enum class Attach { left = 1, right = 2, top = 3, bottom = 4 };

    static void SetTransformX(engine::Transform* t, float x);
    static void SetTransformY(engine::Transform* t, float y);
    static void SetTransformZ(engine::Transform* t, float z);
    static void SetTransformLocalX(engine::Transform* t, float x);
    static void SetTransformLocalY(engine::Transform* t, float y);
    static void SetTransformLocalZ(engine::Transform* t, float z);
    static void AddTransformLocalX(engine::Transform* t, float x);
    static void AddTransformLocalY(engine::Transform* t, float y);
    // Local rotation (0, 0, angle) degrees.
    static void SetTransformLocalAngle(engine::Transform* t, float angle);
    // The engine has one kind of transform: its anchored position is its local x and y.
    static void SetRectTransformAnchoredPositionX(engine::Transform* t, float x);
    static void SetRectTransformAnchoredPositionY(engine::Transform* t, float y);

    static engine::Vector3 CopyVectoer(engine::Vector3 point) { return point; }
    static engine::Vector2 ConvertLeftTopToCenter(float x, float y, int zoneWeith, int zoneHeight);

    // The object's top edge `top` units below the top of the design screen (Global.ManualHeight
    // high); Bottom2Screen: its bottom edge `bottom` units above the bottom. x and z become 0.
    static void Top2Screen(engine::Transform* t, int top, int height);
    static void Bottom2Screen(engine::Transform* t, int bottom, int height);

    static void AttachToTarget(engine::UIWidget* item, engine::UIWidget* target,
                               Attach type = Attach::right, float off = 0);
    // The item's top (or bottom) edge level with the target's; `off` moves it sideways.
    static void EyesToTarget(engine::UIWidget* item, engine::UIWidget* target,
                             Attach type = Attach::top, int off = 0);
    // Beside a point; the offset is always vertical.
    static void AttachToPoint(engine::UIWidget* item, engine::Vector2 targetPoint,
                              Attach type = Attach::right, float off = 0);
};
