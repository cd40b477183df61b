#include "engine/ui/UIWidget.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"

namespace engine {

Vector2 UIWidget::pivotOffset() const {
    int i = static_cast<int>(pivot_);
    float x = (i % 3) * 0.5f;
    float y = 1.0f - (i / 3) * 0.5f;
    return {x, y};
}

void UIWidget::setPivot(Pivot p) {
    if (p == pivot_) return;
    Vector3 before[4];
    worldCorners(before);
    pivot_ = p;
    Vector3 after[4];
    worldCorners(after);
    if (Transform* t = transform()) t->setPosition(t->position() + (before[0] - after[0]));
}

float UIWidget::left() const { return -pivotOffset().x * width_; }
float UIWidget::bottom() const { return -pivotOffset().y * height_; }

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
    order_ = nextOrder_++;
    list.push_back(this);
}

void UIWidget::OnDisable() { std::erase(list, this); }
// Also here: a scene torn down without disabling must not leave a dangling entry.
UIWidget::~UIWidget() { std::erase(list, this); }

const std::vector<UIQuad>* UIWidget::Geometry(ImageView& image, float ppu) {
    // Both checks run so each kind records what it compared.
    bool same = BaseUnchanged(ppu);
    same = GeometryUnchanged(ppu) && same;
    if (!same || !geometryMade_) {
        geometry_.clear();
        geometryImage_ = {};
        geometryOk_ = Fill(geometry_, geometryImage_, ppu) && !geometry_.empty();
        geometryMade_ = true;
    }
    if (!geometryOk_) return nullptr;
    image = geometryImage_;
    return &geometry_;
}

bool UIWidget::BaseUnchanged(float ppu) {
    BaseKey k{width_, height_, pivot_, color, ppu};
    if (k == baseKey_) return true;
    baseKey_ = k;
    return false;
}

void UIWidget::AddRect(std::vector<UIQuad>& out, float x0, float y0, float x1, float y1, float u0,
                       float v0, float u1, float v1, Color c) {
    if (x1 == x0 || y1 == y0) return;
    UIQuad q;
    q.v[0] = {x0, y1};
    q.v[1] = {x1, y1};
    q.v[2] = {x1, y0};
    q.v[3] = {x0, y0};
    q.uv[0] = {u0, v0};
    q.uv[1] = {u1, v0};
    q.uv[2] = {u1, v1};
    q.uv[3] = {u0, v1};
    q.color = c;
    out.push_back(q);
}

}  // namespace engine
