#include "engine/ui/UICamera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIWidget.h"

namespace engine {

namespace {

struct Hit {
    GameObject* go;
    Vector2 p[4];  // screen corners
    std::optional<IntRect> clip;
    int panelDepth, widgetDepth;
    uint64_t panelOrder, widgetOrder;
};

// Hit areas of this frame, topmost first, bucketed in a coarse screen grid so a query only
// looks at the colliders that overlap its cell.
struct HitIndex {
    static constexpr int kCells = 16;
    std::vector<Hit> hits;
    std::vector<std::vector<int>> cells = std::vector<std::vector<int>>(kCells * kCells);
    int w = 1, h = 1;
    void Clear() {
        hits.clear();
        for (auto& c : cells) c.clear();
    }
};
HitIndex& Index() {
    static HitIndex index;
    return index;
}

float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

bool InQuad(const Vector2 q[4], Vector2 p) {
    bool neg = false, pos = false;
    for (int i = 0; i < 4; ++i) {
        float c = Cross(q[i], q[(i + 1) % 4], p);
        neg |= c < 0;
        pos |= c > 0;
    }
    return !(neg && pos);
}

// Raycast depth of an object without a widget of its own: its lowest child widget, as if the
// collider covered the widgets it groups.
bool DepthOf(GameObject* go, int& depth, uint64_t& order) {
    if (auto* w = go->GetComponent<UIWidget>()) {
        depth = w->depth();
        order = w->order();
        return true;
    }
    bool found = false;
    for (UIWidget* w : go->GetComponentsInChildren<UIWidget>()) {
        if (!found || w->depth() < depth) depth = w->depth(), order = w->order();
        found = true;
    }
    return found;
}

bool Receives(GameObject* go) {
    if (!go || go->destroyed() || !go->activeInHierarchy()) return false;
    auto* c = go->GetComponent<BoxCollider>();
    return c && c->enabled();
}

template <typename F>
void ForReceivers(GameObject* go, F&& f) {
    std::vector<Ref<Component>> comps(go->components().begin(), go->components().end());
    for (auto& c : comps)
        if (c && !c->destroyed())
            if (auto* r = dynamic_cast<UIEventReceiver*>(c.get())) f(*r);
}

UIScrollView* DragTarget(GameObject* go) {
    if (!go) return nullptr;
    if (auto* d = go->GetComponent<UIDragScrollView>()) return d->target();
    for (Transform* t = go->transform(); t; t = t->parent())
        if (auto* sv = t->gameObject()->GetComponent<UIScrollView>()) return sv;
    return nullptr;
}

}  // namespace

Vector2 UICamera::ScreenToWorld(Vector2 px) {
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    return {(px.x - Screen::width * 0.5f) / ppu, (Screen::height * 0.5f - px.y) / ppu};
}

Vector2 UICamera::WorldToScreen(Vector3 w) {
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    return {Screen::width * 0.5f + w.x * ppu, Screen::height * 0.5f - w.y * ppu};
}

size_t UICamera::colliderCount() {
    Build();
    return Index().hits.size();
}

void UICamera::Build() {
    if (builtFrame_ == Time::frameCount && builtFrame_ >= 0) return;
    builtFrame_ = Time::frameCount;
    HitIndex& ix = Index();
    ix.Clear();
    ix.w = std::max(1, Screen::width);
    ix.h = std::max(1, Screen::height);
    for (BoxCollider* c : BoxCollider::list) {
        GameObject* go = c->gameObject();
        if (!go || !c->isActiveAndEnabled()) continue;
        Hit hit{go, {}, std::nullopt, 0, 0, 0, 0};
        UIPanel* panel = UIPanel::Find(go->transform());
        if (panel) {
            hit.panelDepth = panel->depth();
            hit.panelOrder = panel->instanceId();
            hit.clip = UIDrawList::ScreenClip(panel, ix.w, ix.h);
        }
        int depth = INT_MIN;
        uint64_t order = 0;
        DepthOf(go, depth, order);
        hit.widgetDepth = depth;
        hit.widgetOrder = order;
        float l, b, r, t;
        c->localRect(l, b, r, t);
        Transform* tr = go->transform();
        Vector3 corners[4] = {{l, t, 0}, {r, t, 0}, {r, b, 0}, {l, b, 0}};
        for (int i = 0; i < 4; ++i) hit.p[i] = WorldToScreen(tr->TransformPoint(corners[i]));
        ix.hits.push_back(hit);
    }
    // Topmost first: the reverse of the draw order.
    std::stable_sort(ix.hits.begin(), ix.hits.end(), [](const Hit& a, const Hit& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth > b.panelDepth;
        if (a.panelOrder != b.panelOrder) return a.panelOrder > b.panelOrder;
        if (a.widgetDepth != b.widgetDepth) return a.widgetDepth > b.widgetDepth;
        return a.widgetOrder > b.widgetOrder;
    });
    const int n = HitIndex::kCells;
    for (int i = 0; i < static_cast<int>(ix.hits.size()); ++i) {
        const Hit& h = ix.hits[i];
        float x0 = h.p[0].x, x1 = x0, y0 = h.p[0].y, y1 = y0;
        for (auto& p : h.p) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        int cx0 = std::clamp(static_cast<int>(std::floor(x0 * n / ix.w)), 0, n - 1);
        int cx1 = std::clamp(static_cast<int>(std::floor(x1 * n / ix.w)), 0, n - 1);
        int cy0 = std::clamp(static_cast<int>(std::floor(y0 * n / ix.h)), 0, n - 1);
        int cy1 = std::clamp(static_cast<int>(std::floor(y1 * n / ix.h)), 0, n - 1);
        if (x1 < 0 || y1 < 0 || x0 >= ix.w || y0 >= ix.h) continue;  // off screen
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) ix.cells[cy * n + cx].push_back(i);
    }
}

GameObject* UICamera::Raycast(Vector2 px) {
    Build();
    HitIndex& ix = Index();
    if (px.x < 0 || px.y < 0 || px.x >= ix.w || px.y >= ix.h) return nullptr;
    const int n = HitIndex::kCells;
    int cx = std::min(n - 1, static_cast<int>(px.x * n / ix.w));
    int cy = std::min(n - 1, static_cast<int>(px.y * n / ix.h));
    for (int i : ix.cells[cy * n + cx]) {
        const Hit& h = ix.hits[i];
        if (h.clip && !(px.x >= h.clip->x && px.x < h.clip->x + h.clip->w && px.y >= h.clip->y &&
                        px.y < h.clip->y + h.clip->h))
            continue;
        if (InQuad(h.p, px)) return h.go;
    }
    return nullptr;
}

UICamera::Pointer& UICamera::PointerFor(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return p;
    pointers_.push_back(Pointer{id});
    return pointers_.back();
}

void UICamera::Reset() {
    pointers_.clear();
    hovered_.reset();
    selected_.reset();
    lastClicked_.reset();
    lastClickTime_ = -1;
    currentObject = nullptr;
    builtFrame_ = -1;
    Index().Clear();
}

void UICamera::ProcessPointer(const PointerEvent& e) {
    Pointer& p = PointerFor(e.pointerId);
    bool touch = e.pointerId != 0;
    float dragThreshold = touch ? touchDragThreshold : mouseDragThreshold;
    float clickThreshold = touch ? touchClickThreshold : mouseClickThreshold;
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    lastEventPosition = e.position;
    currentTouchID = touch ? e.pointerId : -1;

    // Runs one handler with the current object set, then lets the scene's changes show. A
    // failing handler (a script error) is logged; the event and the frame go on.
    auto call = [](GameObject* go, auto&& fn) {
        GameObject* prev = currentObject;
        currentObject = go;
        try {
            fn();
        } catch (const std::exception& ex) {
            Log::Errorf("UI event on %s failed: %s", go ? go->name().c_str() : "?", ex.what());
        }
        currentObject = prev;
        Invalidate();
    };

    switch (e.kind) {
        case PointerEvent::Kind::Down: {
            p.down = true;
            p.start = p.last = e.position;
            p.travelled = 0;
            p.dragging = false;
            p.scroll.reset();
            GameObject* hit = Raycast(e.position);
            p.pressed = hit;
            if (UIInput::selection && (!hit || hit->GetComponent<UIInput>() != UIInput::selection))
                UIInput::selection->setSelected(false);
            // Selection moves to the pressed object (or to nothing).
            if (!(Ref<GameObject>(hit) == selected_)) {
                Ref<GameObject> old = selected_;
                selected_ = hit;
                if (Receives(old.get()))
                    if (auto* l = old->GetComponent<UIEventListener>(); l && l->onSelect) {
                        auto fn = l->onSelect;
                        call(old.get(), [&] { fn(old.get(), false); });
                    }
                if (hit && Receives(hit))
                    if (auto* l = hit->GetComponent<UIEventListener>(); l && l->onSelect) {
                        auto fn = l->onSelect;
                        call(hit, [&] { fn(hit, true); });
                    }
            }
            if (!hit || !Receives(hit)) return;
            Ref<GameObject> keep(hit);
            if (auto* input = hit->GetComponent<UIInput>(); input && input->isActiveAndEnabled())
                input->setSelected(true);
            if (auto* l = hit->GetComponent<UIEventListener>(); l && l->onPress) {
                auto fn = l->onPress;
                call(hit, [&] { fn(hit, true); });
            }
            if (Receives(hit)) ForReceivers(hit, [&](UIEventReceiver& r) { call(hit, [&] { r.OnPress(true); }); });
            p.scroll = DragTarget(hit);
            if (p.scroll && Receives(hit)) p.scroll->Press(true);
            return;
        }
        case PointerEvent::Kind::Move: {
            if (!p.down) {
                // Hover is a mouse notion: the object under a free pointer.
                Ref<GameObject> now(Raycast(e.position));
                if (now == hovered_) return;
                Ref<GameObject> old = hovered_;
                hovered_ = now;
                if (Receives(old.get()))
                    if (auto* l = old->GetComponent<UIEventListener>(); l && l->onHover) {
                        auto fn = l->onHover;
                        call(old.get(), [&] { fn(old.get(), false); });
                    }
                if (Receives(now.get()))
                    if (auto* l = now->GetComponent<UIEventListener>(); l && l->onHover) {
                        auto fn = l->onHover;
                        call(now.get(), [&] { fn(now.get(), true); });
                    }
                return;
            }
            Vector2 from = p.last;
            p.last = e.position;
            Vector2 moved = e.position - p.start;
            p.travelled = std::max(p.travelled, moved.magnitude());
            GameObject* go = p.pressed.get();
            if (!p.dragging) {
                if (p.travelled <= dragThreshold) return;
                p.dragging = true;
                from = p.start;  // the first drag carries the movement below the threshold
                if (Receives(go)) {
                    if (auto* l = go->GetComponent<UIEventListener>(); l && l->onDragStart) {
                        auto fn = l->onDragStart;
                        call(go, [&] { fn(go); });
                    }
                    ForReceivers(go, [&](UIEventReceiver& r) { call(go, [&] { r.OnDragStart(); }); });
                }
            }
            if (!Receives(go)) return;
            Vector2 d = e.position - from;
            Vector2 units{d.x / ppu, -d.y / ppu};
            if (auto* l = go->GetComponent<UIEventListener>(); l && l->onDrag) {
                auto fn = l->onDrag;
                call(go, [&] { fn(go, units); });
            }
            if (Receives(go)) ForReceivers(go, [&](UIEventReceiver& r) { call(go, [&] { r.OnDrag(units); }); });
            if (p.scroll && Receives(go)) p.scroll->Drag(units);
            return;
        }
        case PointerEvent::Kind::Up: {
            if (!p.down) return;
            p.down = false;
            Ref<GameObject> go = p.pressed;
            p.pressed.reset();
            p.last = e.position;
            Ref<UIScrollView> scroll = p.scroll;
            p.scroll.reset();
            if (!Receives(go.get())) {
                // The object went away or lost its collider: the view must not stay held.
                if (scroll) scroll->Press(false);
                return;
            }
            GameObject* g = go.get();
            if (auto* l = g->GetComponent<UIEventListener>(); l && l->onPress) {
                auto fn = l->onPress;
                call(g, [&] { fn(g, false); });
            }
            if (Receives(g)) ForReceivers(g, [&](UIEventReceiver& r) { call(g, [&] { r.OnPress(false); }); });
            if (scroll) scroll->Press(false);
            if (p.dragging && Receives(g)) {
                if (auto* l = g->GetComponent<UIEventListener>(); l && l->onDragEnd) {
                    auto fn = l->onDragEnd;
                    call(g, [&] { fn(g); });
                }
                ForReceivers(g, [&](UIEventReceiver& r) { call(g, [&] { r.OnDragEnd(); }); });
            }
            // A click is a release over the pressed object that did not travel too far.
            bool click = p.travelled <= clickThreshold && Receives(g) && Raycast(e.position) == g;
            p.dragging = false;
            if (!click) return;
            if (auto* l = g->GetComponent<UIEventListener>(); l && l->onClick) {
                auto fn = l->onClick;
                call(g, [&] { fn(g); });
            }
            if (Receives(g)) ForReceivers(g, [&](UIEventReceiver& r) { call(g, [&] { r.OnClick(); }); });
            double now = Time::unscaledTime;
            bool dbl = lastClicked_ == go && lastClickTime_ >= 0 && now - lastClickTime_ <= doubleClickTime;
            lastClicked_ = dbl ? Ref<GameObject>() : go;  // a third click starts over
            lastClickTime_ = dbl ? -1 : now;
            if (dbl && Receives(g))
                if (auto* l = g->GetComponent<UIEventListener>(); l && l->onDoubleClick) {
                    auto fn = l->onDoubleClick;
                    call(g, [&] { fn(g); });
                }
            return;
        }
    }
}

void UICamera::ProcessText(const std::string& text, bool submit, bool backspace) {
    UIInput* in = UIInput::selection;
    if (!in || !in->isActiveAndEnabled()) return;
    Ref<Component> keep(in);
    if (backspace) in->Backspace();
    if (!text.empty()) in->Insert(text);
    if (submit && UIInput::selection == in) in->Submit();
}

}  // namespace engine
