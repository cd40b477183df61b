/*
 * Places transforms and widgets by plain arithmetic on their positions. The single-axis setters
 * read a position, change one coordinate and write it back whole. The widget calls work out a new
 * local position from sizes and a side, so item and target should share a parent space. A null
 * argument raises std::invalid_argument before anything moves.
 */
#include "shell/ui/TransformHelper.h"

#include <stdexcept>

#include "engine/core/Transform.h"
#include "engine/ui/UIWidget.h"
#include "shell/env/Global.h"

using engine::Transform;
using engine::UIWidget;
using engine::Vector2;
using engine::Vector3;

namespace {

Transform& Need(Transform* t) {
    if (!t) throw std::invalid_argument("transform is null");
    return *t;
}
UIWidget& Need(UIWidget* w, const char* what) {
    if (!w) throw std::invalid_argument(std::string(what) + " is null");
    return *w;
}

template <typename F>
void EditWorld(Transform* t, F f) {
    // Need checks the pointer here, so the later use of t needs no test.
    Vector3 p = Need(t).position();
    f(p);
    t->setPosition(p);
}
template <typename F>
void EditLocal(Transform* t, F f) {
    Vector3 p = Need(t).localPosition();
    f(p);
    t->setLocalPosition(p);
}

}  // namespace

void TransformHelper::SetTransformX(Transform* t, float x) {
    EditWorld(t, [&](Vector3& p) { p.x = x; });
}
void TransformHelper::SetTransformY(Transform* t, float y) {
    EditWorld(t, [&](Vector3& p) { p.y = y; });
}
void TransformHelper::SetTransformZ(Transform* t, float z) {
    EditWorld(t, [&](Vector3& p) { p.z = z; });
}
void TransformHelper::SetTransformLocalX(Transform* t, float x) {
    EditLocal(t, [&](Vector3& p) { p.x = x; });
}
void TransformHelper::SetTransformLocalY(Transform* t, float y) {
    EditLocal(t, [&](Vector3& p) { p.y = y; });
}
void TransformHelper::SetTransformLocalZ(Transform* t, float z) {
    EditLocal(t, [&](Vector3& p) { p.z = z; });
}
void TransformHelper::AddTransformLocalX(Transform* t, float x) {
    EditLocal(t, [&](Vector3& p) { p.x += x; });
}
void TransformHelper::AddTransformLocalY(Transform* t, float y) {
    EditLocal(t, [&](Vector3& p) { p.y += y; });
}

// The x and y angles are set to zero, not kept.
void TransformHelper::SetTransformLocalAngle(Transform* t, float angle) {
    Need(t).setLocalEulerAngles({0, 0, angle});
}

// There are no anchors here: the anchored position is the local one.
void TransformHelper::SetRectTransformAnchoredPositionX(Transform* t, float x) {
    SetTransformLocalX(t, x);
}
void TransformHelper::SetRectTransformAnchoredPositionY(Transform* t, float y) {
    SetTransformLocalY(t, y);
}

// In a 640 x 960 zone, (100, 200) becomes (-220, -280). The y axis is not flipped.
Vector2 TransformHelper::ConvertLeftTopToCenter(float x, float y, int zoneWeith, int zoneHeight) {
    return {x - zoneWeith * 0.5f, y - zoneHeight * 0.5f};
}

void TransformHelper::Top2Screen(Transform* t, int top, int height) {
    float m = static_cast<float>(Global::ManualHeight);
    // With a manual height of 960, top 10 and height 100, y is 480 - 50 - 10 = 420, which puts the
    // upper edge 10 below the screen's top. Local x and z become 0.
    Need(t).setLocalPosition({0, m * 0.5f - height * 0.5f - top, 0});
}

void TransformHelper::Bottom2Screen(Transform* t, int bottom, int height) {
    float m = static_cast<float>(Global::ManualHeight);
    // The mirror case: bottom 10 and height 100 give 10 + 50 - 480 = -420.
    Need(t).setLocalPosition({0, bottom + height * 0.5f - m * 0.5f, 0});
}

void TransformHelper::AttachToTarget(UIWidget* item, UIWidget* target, Attach type, float off) {
    UIWidget& it = Need(item, "item");
    UIWidget& tg = Need(target, "target");
    Vector3 tp = tg.transform()->localPosition();
    Vector3 ip = it.transform()->localPosition();
    // Sideways the half sizes are whole units (integer halves); vertically they are exact.
    switch (type) {
        case Attach::left:
            // Widths 101 and 50 count as 50 + 25, so the item's centre lies 75 left of the
            // target's.
            ip = {tp.x - tg.width() / 2 - it.width() / 2 + off, ip.y, 0};
            break;
        case Attach::right:
            ip = {tp.x + tg.width() / 2 + it.width() / 2 + off, ip.y, 0};
            break;
        case Attach::top:
            ip = {ip.x, tp.y + tg.height() * 0.5f + it.height() * 0.5f + off, 0};
            break;
        case Attach::bottom:
            ip = {ip.x, tp.y - tg.height() * 0.5f - it.height() * 0.5f + off, 0};
            break;
        default:
            return;
    }
    it.transform()->setLocalPosition(ip);
}

void TransformHelper::EyesToTarget(UIWidget* item, UIWidget* target, Attach type, int off) {
    UIWidget& it = Need(item, "item");
    UIWidget& tg = Need(target, "target");
    Vector3 tp = tg.transform()->localPosition();
    Vector3 ip = it.transform()->localPosition();
    // For heights 100 and 40, half is 30. With top, the item's centre drops 30 below the target's
    // and their upper edges line up; bottom raises it by 30 to line up the lower ones.
    int half = (it.height() - tg.height()) / 2;
    switch (type) {
        case Attach::top:
            ip = {ip.x + off, tp.y - half, 0};
            break;
        case Attach::bottom:
            ip = {ip.x + off, tp.y + half, 0};
            break;
        default:
            return;
    }
    it.transform()->setLocalPosition(ip);
}

void TransformHelper::AttachToPoint(UIWidget* item, Vector2 p, Attach type, float off) {
    UIWidget& it = Need(item, "item");
    Vector3 ip = it.transform()->localPosition();
    switch (type) {
        case Attach::left:
            // The side says where the item goes: with left, its right edge touches the point.
            ip = {p.x - it.width() / 2, ip.y + off, 0};
            break;
        case Attach::right:
            ip = {p.x + it.width() / 2, ip.y + off, 0};
            break;
        case Attach::top:
            // The half height is a whole number here: 51 gives 25, where AttachToTarget uses 25.5.
            ip = {ip.x, p.y + it.height() / 2 + off, 0};
            break;
        case Attach::bottom:
            ip = {ip.x, p.y - it.height() / 2 + off, 0};
            break;
        default:
            return;
    }
    it.transform()->setLocalPosition(ip);
}
