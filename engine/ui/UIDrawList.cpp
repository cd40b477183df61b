/*
 * Turns the widget list into screen quads in draw order and hands them to the renderer. Collect
 * works out clip, softness and alpha once per panel, gives each widget of a showing panel a slot
 * in entries_, and sorts integer keys into order_; Submit walks order_ and draws. Submit therefore
 * needs the slots, panels and screen mapping of the Collect before it. Serial numbers for the
 * panel set and the screen mapping decide whether results of earlier frames may be reused.
 */
#include "engine/ui/UIDrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIWidget.h"

namespace engine {

// Intersects the rectangles of the clipping panels from p upwards. Nullopt means nothing clips
// (also for a null p), while an empty rectangle means everything is clipped away; Collect treats
// the two differently.
std::optional<IntRect> UIDrawList::ScreenClip(const UIPanel* p, int w, int h) {
    std::optional<IntRect> out;
    float ppu = UIRoot::PixelsPerUnit(h);
    for (; p; p = UIPanel::Find(p->transform()->parent())) {
        if (!p->hasClipping()) continue;
        Vector4 r = p->finalClipRegion();
        Transform* t = p->transform();
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks the left or right side and bit 1 the lower or upper one. A rotated
            // panel ends up with the upright box around its four corners.
            float lx = r.x + ((i & 1) ? 0.5f : -0.5f) * r.z;
            float ly = r.y + ((i & 2) ? 0.5f : -0.5f) * r.w;
            Vector3 wp = t->TransformPoint({lx, ly, 0});
            float sx = w * 0.5f + wp.x * ppu, sy = h * 0.5f - wp.y * ppu;
            x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy),
            y1 = std::max(y1, sy);
        }
        IntRect rect{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
        // The size comes from the rounded edges, not from a rounded width: 10.4 to 20.6 gives 10
        // to 21, so 11 wide, where rounding 10.2 would lose a pixel.
        rect.w = static_cast<int>(std::lround(x1)) - rect.x;
        rect.h = static_cast<int>(std::lround(y1)) - rect.y;
        out = out ? out->Intersect(rect) : rect;
    }
    return out;
}

// Needs panelObjects_ sorted by object address, as Collect leaves it. The search lands on the
// first of equal entries, which is the panel that owns the object.
UIPanel* UIDrawList::PanelOn(const Transform* t) const {
    const GameObject* go = t->gameObject();
    auto it = std::lower_bound(panelObjects_.begin(), panelObjects_.end(), go,
                               [](const auto& e, const GameObject* g) { return e.first < g; });
    return it != panelObjects_.end() && it->first == go ? it->second : nullptr;
}

// Climbs from the widget's own object to the nearest panel. A null result is remembered too, so a
// widget without a panel does not climb again each frame.
UIPanel* UIDrawList::FindPanelFor(UIWidget* w) {
    uint64_t shape = Transform::hierarchyVersion();
    UIPanel* p = nullptr;
    for (const Transform* t = w->transform(); t && !p; t = t->parent()) p = PanelOn(t);
    w->drawPanel_ = p;
    w->drawPanelSet_ = panelSet_;
    w->drawPanelShape_ = shape;
    return p;
}

void UIDrawList::SetScreen(int w, int h) {
    float ppu = UIRoot::PixelsPerUnit(h);
    // The negated comparison makes a NaN scale count as changed. Numbers start at 1, so the 0 in a
    // new slot's key matches no mapping.
    if (screen_ == 0 || !(ppu == screenPpu_) || w != screenW_ || h != screenH_) {
        screen_ = ++screens_;
        screenPpu_ = ppu, screenW_ = w, screenH_ = h;
    }
}

void UIDrawList::RemakeScreenQuads(Entry& e, const std::vector<UIQuad>& quads,
                                   const Transform::World& n) {
    const ImageView& image = e.widget->geometryImage();
    float ppu = screenPpu_, cx = screenW_ * 0.5f, cy = screenH_ * 0.5f;
    size_t count = quads.size();
    e.screenCount = static_cast<uint32_t>(count);
    // The vector is emptied when the count drops to one or none, because Submit loops over it
    // whenever screenCount is not 1.
    if (count > 1) e.screenQuads.resize(count);
    else if (!e.screenQuads.empty()) e.screenQuads.clear();
    for (size_t k = 0; k < count; ++k) {
        const UIQuad& q = quads[k];
        Quad& out = count == 1 ? e.screenQuad : e.screenQuads[k];
        out.image = image;
        for (int i = 0; i < 4; ++i) {
            // Origin plus the two scaled axes. With origin 100, x axis (2, 0), y axis (0, 2) and a
            // corner at x 10, wx is 120; at 1.5 pixels per unit on a 1280 wide screen that is 640
            // + 180 = 820.
            float wx = n.o.x + n.ax.x * q.v[i].x + n.ay.x * q.v[i].y;
            float wy = n.o.y + n.ax.y * q.v[i].x + n.ay.y * q.v[i].y;
            out.pos[i] = {cx + wx * ppu, cy - wy * ppu};
            out.uv[i] = q.uv[i];
        }
        out.color = q.color;
        out.color.a *= e.alpha;
    }
}

void UIDrawList::Collect(int w, int h, bool geometry) {
    w_ = w;
    h_ = h;
    SetScreen(w, h);
    entryCount_ = 0;
    std::swap(panelObjects_, lastPanelObjects_);
    panelObjects_.clear();
    // Every panel, enabled or not: a disabled panel still owns (and hides) its widgets.
    for (UIPanel* p : UIPanel::all)
        if (p->gameObject() && !p->destroyed()) panelObjects_.push_back({p->gameObject(), p});
    // The first panel of an object owns it, as GetComponent would find it.
    std::stable_sort(panelObjects_.begin(), panelObjects_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A new number makes the panel remembered on each widget stale at once. Sorting first keeps a
    // mere reshuffle of different objects in UIPanel::all from counting as a change.
    if (panelSet_ == 0 || panelObjects_ != lastPanelObjects_) panelSet_ = ++panelSets_;
    float ppu = screenPpu_;
    auto softness = [ppu](const UIPanel* p) -> Vector2 {
        for (; p; p = UIPanel::Find(p->transform()->parent()))
            if (p->hasClipping()) return {p->clipSoftness.x * ppu, p->clipSoftness.y * ppu};
        return {};
    };
    std::vector<PanelInfo>& panels = panels_;  // few per screen: a linear look-up beats hashing
    panels.clear();
    // Returns the index of p in panels, adding it on first sight. Null is an entry like the
    // others, unclipped and with alpha 1, so widgets without a panel are still drawn.
    auto info = [&](UIPanel* p) -> uint32_t {
        for (uint32_t k = 0; k < panels.size(); ++k)
            if (panels[k].panel == p) return k;
        bool visible = !p || p->isActiveAndEnabled();
        panels.push_back({p, p ? ScreenClip(p, w, h) : std::nullopt, softness(p),
                          p ? p->finalAlpha() : 1.0f, visible, 0});
        PanelInfo& pi = panels.back();
        pi.shows = pi.visible && !(pi.clip && pi.clip->empty()) && pi.alpha > 0;
        return static_cast<uint32_t>(panels.size() - 1);
    };
    std::swap(keys_, lastKeys_);
    keys_.clear();
    // Neighbours in the list mostly share their panel: the last one is tried first.
    UIPanel* lastPanel = nullptr;
    // Marks that no panel was looked up yet. Null is a valid panel, so lastPanel alone would let a
    // first widget without a panel take a bogus index.
    uint32_t lastIndex = UINT32_MAX;
    for (UIWidget* wd : UIWidget::list) {
        if (!wd->isActiveAndEnabled()) continue;
        UIPanel* p = PanelFor(wd);
        uint32_t pk = p == lastPanel && lastIndex != UINT32_MAX ? lastIndex : info(p);
        lastPanel = p, lastIndex = pk;
        const PanelInfo& pi = panels[pk];
        if (!pi.shows) continue;
        // Slots are kept from frame to frame and every field is written: neither a cleared
        // slot nor a whole Entry built aside and copied (both cost more than the fields).
        if (entryCount_ == entries_.size()) entries_.emplace_back();
        uint32_t index = static_cast<uint32_t>(entryCount_++);
        Entry& e = entries_[index];
        e.widget = wd;
        e.panelIndex = pk;
        e.alpha = pi.alpha;
        // The panel's rank takes the panel's place once every panel is known.
        uint64_t depth = static_cast<uint32_t>(wd->depth()) ^ 0x80000000u;  // signed order
        // The panel fills the high 32 bits and the depth the low ones. With its sign bit flipped,
        // depth -1 becomes 0x7fffffff and 0 becomes 0x80000000, so unsigned comparison keeps the
        // signed order.
        keys_.push_back({uint64_t{pk} << 32 | depth, wd->order(), index});
        e.hasGeometry = geometry;
        e.drawable = false;
        if (!geometry) continue;
        const std::vector<UIQuad>* quads = wd->Geometry(ppu);
        if (!quads) continue;
        e.drawable = true;
        MakeScreenQuads(e, *quads, wd->transform()->world());
    }
    // Panels ranked once; then each widget sorts on two integers (no pointer chasing).
    auto& ranks = ranks_;
    ranks.clear();
    for (uint32_t k = 0; k < panels.size(); ++k) {
        UIPanel* p = panels[k].panel;
        ranks.push_back({{p ? p->depth() : 0, p ? p->instanceId() : 0}, k});
    }
    std::sort(ranks.begin(), ranks.end(), [](auto& a, auto& b) { return a.first < b.first; });
    bool ranked = true;  // the panels came in draw order: keys hold their ranks already
    for (uint32_t r = 0; r < ranks.size(); ++r) {
        panels[ranks[r].second].rank = r;
        ranked = ranked && ranks[r].second == r;
    }
    // Must come before the comparison with lastKeys_, which already holds ranks. If panel 0 has
    // depth 5 and panel 1 has depth 2, their ranks are 1 and 0, and the high halves swap
    // accordingly.
    if (!ranked)
        for (Key& k : keys_) k.k1 = uint64_t{panels[k.k1 >> 32].rank} << 32 | (k.k1 & 0xffffffffu);
    // The same keys as last frame sort to the same order (a screen that keeps its widgets,
    // depths and panels): no sort then.
    if (keys_ == lastKeys_ && order_.size() == keys_.size()) return;
    // A copy is sorted because next frame compares its keys with these in collection order.
    sorted_ = keys_;
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Key& a, const Key& b) { return a.k1 != b.k1 ? a.k1 < b.k1 : a.k2 < b.k2; });
    // Only indices are reordered; the entries stay in their slots, where their screen quads can be
    // reused.
    order_.resize(sorted_.size());
    for (size_t i = 0; i < sorted_.size(); ++i) order_[i] = sorted_[i].index;
}

std::vector<UIDrawList::Entry> UIDrawList::entries() const {
    std::vector<Entry> out;
    for (uint32_t i : order_) out.push_back(entries_[i]);
    return out;
}

void UIDrawList::Submit(Renderer& r) {
    uint32_t currentPanel = UINT32_MAX;
    std::optional<IntRect> current;
    Vector2 currentSoftness{};
    // The renderer has to start out matching `current`, or an unclipped first panel would look
    // like no change and draw under a leftover clip.
    r.SetClip(std::nullopt);
    for (uint32_t idx : order_) {
        Entry& e = entries_[idx];
        if (!e.hasGeometry) {
            const std::vector<UIQuad>* quads = e.widget->Geometry(screenPpu_);
            if (!quads) continue;
            MakeScreenQuads(e, *quads, e.widget->transform()->world());
        } else if (!e.drawable) {
            continue;
        }
        if (e.panelIndex != currentPanel) {
            currentPanel = e.panelIndex;
            const PanelInfo& pi = panels_[currentPanel];
            if (pi.clip != current || !(pi.softness == currentSoftness)) {
                current = pi.clip;
                currentSoftness = pi.softness;
                r.SetClip(current);
                r.SetClipSoftness(currentSoftness);
            }
        }
        if (e.screenCount == 1) r.Draw(e.screenQuad);
        else
            for (const Quad& q : e.screenQuads) r.Draw(q);
    }
    // Widgets may change their images before the frame ends (OnGUI runs in between).
    r.Flush();
    r.SetClip(std::nullopt);
}

}  // namespace engine
