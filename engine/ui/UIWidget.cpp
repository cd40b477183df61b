/*
 * Places a widget's rectangle, keeps the registry of enabled widgets and builds the quads that get
 * drawn. The rectangle comes from pivot and size in local space, and the corner methods carry it
 * into the world. Enabling enters a widget in the shared list, and disabling or destruction takes
 * it out through Unlist. MakeGeometry runs the kind's Fill and caches the outcome, while AddSliced
 * and AddFilled are the shape builders that append quads in local units.
 */
#include "engine/ui/UIWidget.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UITools.h"

namespace engine {

std::string UIWidget::ObjectPath() const {
    const GameObject* go = gameObject();
    return go ? UITools::GetPath(*go) : std::string();
}

// The object moves by the shift of the bottom-left corner, measured in world space so that
// rotation and scale are included. For a width of 100, going from Center to Left shifts the local
// left edge from -50 to 0, so the object moves 50 local units left to make up for it.
void UIWidget::setPivot(Pivot p) {
    if (p == pivot_) return;
    Vector3 before[4];
    worldCorners(before);
    pivot_ = p;
    Vector3 after[4];
    worldCorners(after);
    if (Transform* t = transform()) t->setPosition(t->position() + (before[0] - after[0]));
}

void UIWidget::localCorners(Vector3 out[4]) const {
    float l = left(), b = bottom(), r = l + width_, t = b + height_;
    out[0] = {l, b, 0};
    out[1] = {l, t, 0};
    out[2] = {r, t, 0};
    out[3] = {r, b, 0};
}

void UIWidget::worldCorners(Vector3 out[4]) const {
    localCorners(out);
    if (Transform* t = transform())
        for (int i = 0; i < 4; ++i) out[i] = t->TransformPoint(out[i]);
}

void UIWidget::MakePixelPerfect() {
    if (Transform* t = transform()) {
        Vector3 p = t->localPosition();
        p.x = std::round(p.x);
        p.y = std::round(p.y);
        t->setLocalPosition(p);
    }
}

float UIWidget::finalAlpha() const {
    UIPanel* p = panel();
    return color.a * (p ? p->finalAlpha() : 1.0f);
}

UIPanel* UIWidget::UIPanel_Find(const UIWidget* w) { return UIPanel::Find(w->transform()); }

void UIWidget::OnEnable() {
    // Taken on every enable, even when already listed, so a widget enabled again draws after
    // others of equal depth.
    order_ = nextOrder_++;
    if (listSlot_ != kUnlisted) return;
    listSlot_ = static_cast<uint32_t>(list.size());
    list.push_back(this);
}

void UIWidget::Unlist() {
    if (listSlot_ == kUnlisted) return;
    // The last entry fills the gap: O(1) however many widgets live. Nothing reads an order
    // from the list (the draw order comes from depth and order()).
    UIWidget* last = list.back();
    list[listSlot_] = last;
    // The moved entry must learn its new slot before this widget's own is reset. When this widget
    // is itself the last entry, that order still leaves it unlisted.
    last->listSlot_ = listSlot_;
    list.pop_back();
    listSlot_ = kUnlisted;
}

void UIWidget::OnDisable() { Unlist(); }
// Also here: a scene torn down without disabling must not leave a dangling entry.
UIWidget::~UIWidget() { Unlist(); }

void UIWidget::MakeGeometry(float ppu) {
    geometry_.clear();
    geometryImage_ = {};
    // A failed or empty fill is cached too: geometryMade_ is set either way, so an unchanged
    // widget with nothing to draw is not filled again each frame. The serial comes from a counter
    // shared by all widgets, so no two builds get the same one.
    geometryOk_ = Fill(geometry_, geometryImage_, ppu) && !geometry_.empty();
    geometryMade_ = true;
    geometrySerial_ = ++geometrySerials_;
}

void UIWidget::AddSliced(std::vector<UIQuad>& out, float l, float b, float r, float t, float bl,
                         float bb, float br, float bt, const float us[4], const float vs[4],
                         Color c) {
    float w = r - l, h = t - b;
    // Borders of 20 and 20 in a width of 30 are scaled by 0.75 to 15 each; the middle column then
    // has no width and AddRect drops it. The second test avoids dividing by zero.
    if (bl + br > w && bl + br > 0) {
        float k = w / (bl + br);
        bl *= k, br *= k;
    }
    if (bb + bt > h && bb + bt > 0) {
        float k = h / (bb + bt);
        bb *= k, bt *= k;
    }
    float xs[4] = {l, l + bl, r - br, r};
    float ys[4] = {b, b + bb, t - bt, t};
    // ys and vs run from bottom to top while AddRect takes the top row's v first, hence vs[yi + 1]
    // before vs[yi].
    for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi)
            AddRect(out, xs[xi], ys[yi], xs[xi + 1], ys[yi + 1], us[xi], vs[yi + 1], us[xi + 1],
                    vs[yi], c);
}

void UIWidget::AddFilled(std::vector<UIQuad>& out, float x0, float y0, float x1, float y1, float u0,
                         float v0, float u1, float v1, Color c, UIFillDirection dir, float amount,
                         bool invert) {
    if (!(amount > 0)) return;  // NaN too
    amount = std::min(amount, 1.0f);
    // uvAt divides by both extents, so an empty rectangle has to leave here.
    if (x1 == x0 || y1 == y0) return;
    // Texture coordinates follow the position: v0 is the top row, v1 the bottom one.
    auto uvAt = [&](Vector2 p) {
        return Vector2{u0 + (p.x - x0) / (x1 - x0) * (u1 - u0),
                       v1 + (p.y - y0) / (y1 - y0) * (v0 - v1)};
    };
    if (dir == UIFillDirection::Horizontal || dir == UIFillDirection::Vertical) {
        float a0 = x0, a1 = x1, b0 = y0, b1 = y1;
        if (dir == UIFillDirection::Horizontal) {
            if (invert) a0 = x1 - (x1 - x0) * amount;
            else a1 = x0 + (x1 - x0) * amount;
        } else {
            if (invert) b0 = y1 - (y1 - y0) * amount;  // from the top down
            else b1 = y0 + (y1 - y0) * amount;
        }
        // Texture coordinates are taken at the cut edges, so the image is cropped, not squeezed:
        // an amount of 0.25 on a width of 100 shows 25 units and a quarter of the u range.
        Vector2 tl = uvAt({a0, b1}), br = uvAt({a1, b0});
        AddRect(out, a0, b0, a1, b1, tl.x, tl.y, br.x, br.y, c);
        return;
    }
    constexpr float kPi = 3.14159265358979f;
    Vector2 o;
    float start, sweep, sign;
    // Angles are in radians, counter-clockwise from the right; a sign of -1 turns the wedge
    // clockwise. Radial180, for one, starts at the left and passes over the top.
    switch (dir) {
        case UIFillDirection::Radial90:
            o = {x0, y0}, start = 0, sweep = kPi / 2, sign = 1;
            break;
        case UIFillDirection::Radial180:
            o = {(x0 + x1) / 2, y0}, start = kPi, sweep = kPi, sign = -1;
            break;
        default:
            o = {(x0 + x1) / 2, (y0 + y1) / 2}, start = kPi / 2, sweep = 2 * kPi, sign = -1;
            break;
    }
    // Starts from the far end of the sweep and turns back, so the inverted wedge covers the same
    // area from the other side.
    if (invert) start += sign * sweep, sign = -sign;
    float reach = sweep * amount;
    // Where a ray from the origin leaves the rectangle.
    auto exit = [&](float angle) {
        // The nearest edge in the ray's direction wins. The small threshold ignores the rounding
        // residue of cos and sin at right angles; without it, Radial180's first ray, which runs
        // along the bottom edge, could stop at its origin with t = 0.
        float dx = std::cos(angle), dy = std::sin(angle), t = 1e30f;
        if (dx > 1e-6f) t = std::min(t, (x1 - o.x) / dx);
        if (dx < -1e-6f) t = std::min(t, (x0 - o.x) / dx);
        if (dy > 1e-6f) t = std::min(t, (y1 - o.y) / dy);
        if (dy < -1e-6f) t = std::min(t, (y0 - o.y) / dy);
        return Vector2{o.x + dx * t, o.y + dy * t};
    };
    // The wedge's outline: the start ray, the corners it sweeps past, the end ray.
    std::vector<std::pair<float, Vector2>> rim{{0, exit(start)}};
    for (Vector2 corner : {Vector2{x0, y0}, Vector2{x1, y0}, Vector2{x1, y1}, Vector2{x0, y1}}) {
        Vector2 d = corner - o;
        // Radial90 turns around a corner, which has no direction of its own.
        if (std::fabs(d.x) < 1e-4f && std::fabs(d.y) < 1e-4f) continue;
        // Angle travelled from the start ray to the corner, wrapped into one turn. Corners that
        // lie on the start or end ray are left out, as those rays supply the points.
        float rel = sign * (std::atan2(d.y, d.x) - start);
        rel = std::fmod(rel, 2 * kPi);
        if (rel < 0) rel += 2 * kPi;
        if (rel > 1e-5f && rel < reach - 1e-5f) rim.push_back({rel, corner});
    }
    // Corners were visited in a fixed order, but the triangles need them in the order of the
    // sweep. On a square, Radial360 at 0.25 gives top centre, top-right corner and right centre:
    // two triangles.
    std::sort(rim.begin(), rim.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    rim.push_back({reach, exit(start + sign * reach)});
    Vector2 uo = uvAt(o);
    for (size_t i = 0; i + 1 < rim.size(); ++i) {
        Vector2 p = rim[i].second, q = rim[i + 1].second;
        UIQuad tri;
        // The last corner is repeated because a UIQuad holds four points and a wedge slice has
        // three.
        tri.v[0] = o, tri.v[1] = p, tri.v[2] = q, tri.v[3] = q;
        tri.uv[0] = uo, tri.uv[1] = uvAt(p), tri.uv[2] = uvAt(q), tri.uv[3] = tri.uv[2];
        tri.color = c;
        out.push_back(tri);
    }
}

}  // namespace engine
