#include "engine/ui/UIDrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIWidget.h"

namespace engine {

std::optional<IntRect> UIDrawList::ScreenClip(const UIPanel* p, int w, int h) {
    std::optional<IntRect> out;
    float ppu = UIRoot::PixelsPerUnit(h);
    for (; p; p = UIPanel::Find(p->transform()->parent())) {
        if (!p->hasClipping()) continue;
        Vector4 r = p->finalClipRegion();
        Transform* t = p->transform();
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int i = 0; i < 4; ++i) {
            float lx = r.x + ((i & 1) ? 0.5f : -0.5f) * r.z;
            float ly = r.y + ((i & 2) ? 0.5f : -0.5f) * r.w;
            Vector3 wp = t->TransformPoint({lx, ly, 0});
            float sx = w * 0.5f + wp.x * ppu, sy = h * 0.5f - wp.y * ppu;
            x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
        IntRect rect{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
        rect.w = static_cast<int>(std::lround(x1)) - rect.x;
        rect.h = static_cast<int>(std::lround(y1)) - rect.y;
        out = out ? out->Intersect(rect) : rect;
    }
    return out;
}

void UIDrawList::Collect(int w, int h) {
    w_ = w;
    h_ = h;
    entries_.clear();
    struct PanelInfo {
        UIPanel* panel;
        std::optional<IntRect> clip;
        float alpha;
        bool visible;
    };
    std::vector<PanelInfo> panels;  // few per screen: a linear look-up beats hashing
    auto info = [&](UIPanel* p) -> const PanelInfo& {
        for (auto& pi : panels)
            if (pi.panel == p) return pi;
        bool visible = !p || p->isActiveAndEnabled();
        panels.push_back({p, p ? ScreenClip(p, w, h) : std::nullopt, p ? p->finalAlpha() : 1.0f, visible});
        return panels.back();
    };
    for (UIWidget* wd : UIWidget::list) {
        if (!wd->isActiveAndEnabled()) continue;
        UIPanel* p = wd->panel();
        const PanelInfo& pi = info(p);
        if (!pi.visible || (pi.clip && pi.clip->empty())) continue;
        entries_.push_back({wd, p, p ? p->depth() : 0, wd->depth(), p ? p->instanceId() : 0, wd->order(),
                            pi.clip, pi.alpha});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
        if (a.panelOrder != b.panelOrder) return a.panelOrder < b.panelOrder;
        if (a.widgetDepth != b.widgetDepth) return a.widgetDepth < b.widgetDepth;
        return a.widgetOrder < b.widgetOrder;
    });
}

void UIDrawList::Submit(Renderer& r) {
    float ppu = UIRoot::PixelsPerUnit(h_);
    float cx = w_ * 0.5f, cy = h_ * 0.5f;
    std::optional<IntRect> current;
    r.SetClip(std::nullopt);
    for (const Entry& e : entries_) {
        quads_.clear();
        ImageView image;
        if (!e.widget->Fill(quads_, image, ppu) || quads_.empty()) continue;
        float alpha = e.alpha;
        if (alpha <= 0) continue;
        if (e.clip != current) {
            current = e.clip;
            r.SetClip(current);
        }
        // The object's placement as an affine map: origin plus the images of the unit axes.
        Transform* t = e.widget->transform();
        Vector3 o = t->TransformPoint({0, 0, 0});
        Vector3 ax = t->TransformPoint({1, 0, 0}) - o;
        Vector3 ay = t->TransformPoint({0, 1, 0}) - o;
        for (const UIQuad& q : quads_) {
            Quad out;
            for (int i = 0; i < 4; ++i) {
                float wx = o.x + ax.x * q.v[i].x + ay.x * q.v[i].y;
                float wy = o.y + ax.y * q.v[i].x + ay.y * q.v[i].y;
                out.pos[i] = {cx + wx * ppu, cy - wy * ppu};
                out.uv[i] = q.uv[i];
            }
            out.image = image;
            out.color = q.color;
            out.color.a *= alpha;
            r.Draw(out);
        }
    }
    r.SetClip(std::nullopt);
}

}  // namespace engine
