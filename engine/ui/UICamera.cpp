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

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace engine {

namespace {

// One collider as Build saw it. The corners follow the outline in order, which InQuad needs; the
// depth and order values serve only the sort.
struct Hit {
    GameObject* go;
    Vector2 p[4];  // screen corners
    std::optional<IntRect> clip;
    int panelDepth, widgetDepth;
    uint64_t panelOrder, widgetOrder;
};

}  // namespace

// Hit areas of this frame, topmost first, bucketed in a coarse screen grid so a query only
// looks at the colliders that overlap its cell.
struct UIEventSystem::HitIndex {
    // Cells per axis: on a 1600-pixel-wide screen each column is 100 pixels wide. A cell holds
    // indexes into `hits`.
    static constexpr int kCells = 16;
    std::vector<Hit> hits;
    std::vector<std::vector<int>> cells = std::vector<std::vector<int>>(kCells * kCells);
    int w = 1, h = 1;
    void Clear() {
        hits.clear();
        // Only the inner lists are emptied, so the grid keeps its size and their storage is reused
        // by the next build.
        for (auto& c : cells) c.clear();
    }
};

namespace {

// The sign tells on which side of the line from a to b the point lies; zero means on the line.
float Cross(Vector2 a, Vector2 b, Vector2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// A point is inside a convex quad when no two edges see it on opposite sides. Accepting either
// sign makes the test work for both windings, such as a quad mirrored by a negative scale, and a
// point on the border counts as inside.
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
        // Depth and order are taken from the same widget; among equal depths the first one found
        // stays.
        if (!found || w->depth() < depth) depth = w->depth(), order = w->order();
        found = true;
    }
    return found;
}

UIScrollView* DragTarget(GameObject* go) {
    if (!go) return nullptr;
    // This component's answer is final, even a null one; the parents are searched only when it is
    // absent.
    if (auto* d = go->GetComponent<UIDragScrollView>()) return d->target();
    for (Transform* t = go->transform(); t; t = t->parent())
        if (auto* sv = t->gameObject()->GetComponent<UIScrollView>()) return sv;
    return nullptr;
}

// The listener's slot for `kind`, called with the event's arguments; false when the slot is
// empty. The slot is copied first: a handler may replace it or destroy the listener.
bool CallSlot(const UIEventListener& l, UIEventKind kind, GameObject* go, const UIEventArgs& a) {
    auto run = [&](const auto& slot, auto&&... args) {
        // Returning false lets Notify know that nothing ran, so it keeps the hit areas.
        if (!slot) return false;
        auto fn = slot;
        fn(go, args...);
        return true;
    };
    switch (kind) {
        case UIEventKind::Press:
            return run(l.onPress, true);
        case UIEventKind::Release:
            return run(l.onPress, false);
        case UIEventKind::Click:
            return run(l.onClick);
        case UIEventKind::DoubleClick:
            return run(l.onDoubleClick);
        case UIEventKind::DragStart:
            return run(l.onDragStart);
        case UIEventKind::Drag:
            return run(l.onDrag, a.delta);
        case UIEventKind::DragEnd:
            return run(l.onDragEnd);
        case UIEventKind::Drop:
            return run(l.onDrop, a.dragged);
        case UIEventKind::Hover:
            return run(l.onHover, a.on);
        case UIEventKind::Select:
            return run(l.onSelect, a.on);
        case UIEventKind::Scroll:
            return run(l.onScroll, a.scroll);
        case UIEventKind::Key:
            return run(l.onKey, a.key);
    }
    return false;
}

// Press and release both go to OnPress and differ only in the argument, while in CallSlot they
// have separate slots.
void CallReceiver(UIEventReceiver& r, UIEventKind kind, const UIEventArgs& a) {
    switch (kind) {
        case UIEventKind::Press:
            r.OnPress(true);
            break;
        case UIEventKind::Release:
            r.OnPress(false);
            break;
        case UIEventKind::Click:
            r.OnClick();
            break;
        case UIEventKind::DoubleClick:
            r.OnDoubleClick();
            break;
        case UIEventKind::DragStart:
            r.OnDragStart();
            break;
        case UIEventKind::Drag:
            r.OnDrag(a.delta);
            break;
        case UIEventKind::DragEnd:
            r.OnDragEnd();
            break;
        case UIEventKind::Drop:
            r.OnDrop(a.dragged);
            break;
        case UIEventKind::Hover:
            r.OnHover(a.on);
            break;
        case UIEventKind::Select:
            r.OnSelect(a.on);
            break;
        case UIEventKind::Scroll:
            r.OnScroll(a.scroll);
            break;
        case UIEventKind::Key:
            r.OnKey(a.key);
            break;
    }
}

}  // namespace

const char* UIEventName(UIEventKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of UIEventKind.
    static const char* const names[] = {"press",      "release", "click",    "double-click",
                                        "drag start", "drag",    "drag end", "drop",
                                        "hover",      "select",  "scroll",   "key"};
    return names[static_cast<int>(kind)];
}

// HitIndex is complete only in this source file, so the constructor and destructor, which need its
// full definition, are defined here.
UIEventSystem::UIEventSystem() : index_(std::make_unique<HitIndex>()) {}
UIEventSystem::~UIEventSystem() = default;

bool UIEventSystem::Receives(const GameObject* go) {
    // Null is accepted and gives false, so a Raycast that missed can be passed straight to Notify.
    if (!go || go->destroyed() || !go->activeInHierarchy()) return false;
    auto* c = go->GetComponent<BoxCollider>();
    if (!c || !c->enabled()) return false;
    // A deferred Destroy of the object or of a parent (the panel closed by a handler) ends
    // its events now, not at the end of the frame.
    for (const Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject()->destroyQueued()) return false;
    return true;
}

bool UIEventSystem::Notify(GameObject* go, UIEventKind kind, const UIEventArgs& args) {
    if (!Receives(go)) return false;
    Ref<GameObject> keep(go);
    // Runs one handler (fn returns whether there was one) with the current object set, then
    // lets the scene's changes show. A failing handler (a script error) is logged; the event
    // goes on while the object receives.
    auto guarded = [&](auto&& fn) {
        GameObject* prev = currentObject;
        currentObject = go;
        bool ran = true;
        try {
            ran = fn();
        } catch (const std::exception& ex) {
            kLog.Errorf("UI event on %s failed: %s", go->name().c_str(), ex.what());
        }
        currentObject = prev;
        if (!ran) return true;
        Invalidate();
        return Receives(go);
    };
    if (auto* l = go->GetComponent<UIEventListener>()) {
        Ref<Component> keepListener(l);
        if (!guarded([&] { return CallSlot(*l, kind, go, args); })) return false;
    }
    std::vector<Ref<Component>> comps(go->components().begin(), go->components().end());
    for (auto& c : comps) {
        if (!c || c->destroyed()) continue;
        auto* r = dynamic_cast<UIEventReceiver*>(c.get());
        if (r && !guarded([&] {
                CallReceiver(*r, kind, args);
                return true;
            }))
            return false;
    }
    return Receives(go);
}

// World units start at the screen centre with y up, pixels at the top left with y down, hence the
// swapped subtraction for y. On a 720 by 1280 screen at 2 pixels per unit, pixel (360, 0) becomes
// (0, 320).
Vector2 UICamera::ScreenToWorld(Vector2 px) {
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    return {(px.x - Screen::width * 0.5f) / ppu, (Screen::height * 0.5f - px.y) / ppu};
}

// The inverse of ScreenToWorld; z is ignored.
Vector2 UICamera::WorldToScreen(Vector3 w) {
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    return {Screen::width * 0.5f + w.x * ppu, Screen::height * 0.5f - w.y * ppu};
}

size_t UIEventSystem::colliderCount() {
    Build();
    return index_->hits.size();
}

void UIEventSystem::Build() {
    if (builtFrame_ == Time::frameCount && builtFrame_ >= 0) return;
    builtFrame_ = Time::frameCount;
    HitIndex& ix = *index_;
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
        bool placed = true;
        for (int i = 0; i < 4; ++i) {
            hit.p[i] = UICamera::WorldToScreen(tr->TransformPoint(corners[i]));
            // As the renderers skip such geometry: no pointer lands on a NaN or far-off corner,
            // and the cells below become integers.
            placed = placed && std::fabs(hit.p[i].x) <= kMaxQuadCoordinate &&
                     std::fabs(hit.p[i].y) <= kMaxQuadCoordinate;
        }
        if (placed) ix.hits.push_back(hit);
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
        for (auto& p : h.p)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
            y1 = std::max(y1, p.y);
        int cx0 = std::clamp(static_cast<int>(std::floor(x0 * n / ix.w)), 0, n - 1);
        int cx1 = std::clamp(static_cast<int>(std::floor(x1 * n / ix.w)), 0, n - 1);
        int cy0 = std::clamp(static_cast<int>(std::floor(y0 * n / ix.h)), 0, n - 1);
        int cy1 = std::clamp(static_cast<int>(std::floor(y1 * n / ix.h)), 0, n - 1);
        if (x1 < 0 || y1 < 0 || x0 >= ix.w || y0 >= ix.h) continue;  // off screen
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) ix.cells[cy * n + cx].push_back(i);
    }
}

GameObject* UIEventSystem::Raycast(Vector2 px) {
    Build();
    HitIndex& ix = *index_;
    // Written so that a NaN point (a script may pass one) is outside too.
    if (!(px.x >= 0 && px.y >= 0 && px.x < ix.w && px.y < ix.h)) return nullptr;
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

UIEventSystem::Pointer& UIEventSystem::PointerFor(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return p;
    // An id seen for the first time gets an idle entry, which stays in the list for that id's
    // later gestures.
    pointers_.push_back(Pointer{id});
    return pointers_.back();
}

void UIEventSystem::ProcessPointer(const PointerEvent& e) {
    lastEventPosition = e.position;
    // Id 0 is handled as the mouse and published as -1; other ids are touches and keep their
    // number.
    bool touch = e.pointerId != 0;
    currentTouchID = touch ? e.pointerId : -1;
    switch (e.kind) {
        case PointerEvent::Kind::Down:
            Press(PointerFor(e.pointerId), e);
            return;
        case PointerEvent::Kind::Move:
            Move(PointerFor(e.pointerId), e);
            return;
        case PointerEvent::Kind::Up:
            Release(PointerFor(e.pointerId), e);
            return;
        case PointerEvent::Kind::Scroll:
            Scroll(e);
            return;
    }
}

void UIEventSystem::Transfer(Ref<GameObject>& holder, GameObject* now, UIEventKind kind) {
    // Without this check, every move over the same object would send hover again.
    if (Ref<GameObject>(now) == holder) return;
    Ref<GameObject> old = holder;
    // Set before the leave event goes out, so a handler asking for the hovered or selected object
    // already sees the new one, and a change it makes itself is not overwritten.
    holder = now;
    Notify(old.get(), kind, UIEventArgs{.on = false});
    // The leave handler may have destroyed the newcomer or moved the holder on.
    if (holder.get() == now) Notify(now, kind, UIEventArgs{.on = true});
}

void UIEventSystem::Press(Pointer& p, const PointerEvent& e) {
    p.down = true;
    p.start = p.last = e.position;
    p.travelled = 0;
    p.dragging = false;
    p.scroll.reset();
    GameObject* hit = Raycast(e.position);
    Ref<GameObject> keep(hit);
    p.pressed = hit;
    // Typing focus is kept apart from `selected_`; a press anywhere but on the focused field ends
    // it.
    if (UIInput::selection && (!hit || hit->GetComponent<UIInput>() != UIInput::selection))
        UIInput::selection->setSelected(false);
    // Selection moves to the pressed object (or to nothing).
    Transfer(selected_, hit, UIEventKind::Select);
    // Ends a press on empty space, and one whose object was closed by a select handler. After a
    // miss `p.pressed` is null, so the moves and release that follow reach nobody.
    if (!Receives(hit)) return;
    if (auto* input = hit->GetComponent<UIInput>(); input && input->isActiveAndEnabled())
        input->setSelected(true);
    if (!Notify(hit, UIEventKind::Press)) return;
    // Looked up after the press handlers, so a view is held only if the object still receives.
    p.scroll = DragTarget(hit);
    if (p.scroll) p.scroll->Press(true);
}

void UIEventSystem::Move(Pointer& p, const PointerEvent& e) {
    if (!p.down) {
        // Hover is a mouse notion: the object under a free pointer.
        Transfer(hovered_, Raycast(e.position), UIEventKind::Hover);
        return;
    }
    Vector2 from = p.last;
    p.last = e.position;
    // The farthest distance from the start, not the current one: a mouse that goes 30 pixels out
    // and returns has still travelled 30, so with a click threshold of 10 its release is no click.
    p.travelled = std::max(p.travelled, (e.position - p.start).magnitude());
    GameObject* go = p.pressed.get();
    if (!p.dragging) {
        float threshold = e.pointerId != 0 ? touchDragThreshold : mouseDragThreshold;
        if (p.travelled <= threshold) return;
        p.dragging = true;
        // With a threshold of 4, moves from x 100 to 103 and then 106 give one drag of 6 pixels,
        // not 3.
        from = p.start;  // the first drag carries the movement below the threshold
        if (!Notify(go, UIEventKind::DragStart)) return;
    }
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    Vector2 d = e.position - from;
    // Pixels become UI units, and y is negated because screen y grows downward.
    Vector2 units{d.x / ppu, -d.y / ppu};
    if (!Notify(go, UIEventKind::Drag, UIEventArgs{.delta = units})) return;
    if (p.scroll) {
        p.scroll->Drag(units);
        Invalidate();  // the content moved under the colliders
    }
}

void UIEventSystem::Release(Pointer& p, const PointerEvent& e) {
    // An up without a matching down has no gesture to end.
    if (!p.down) return;
    p.down = false;
    // The gesture is moved into locals and the pointer made idle before any handler runs, so
    // nothing of it is left over whichever return is taken.
    Ref<GameObject> go = p.pressed;
    p.pressed.reset();
    p.last = e.position;
    Ref<UIScrollView> scroll = p.scroll;
    p.scroll.reset();
    bool dragging = p.dragging;
    p.dragging = false;
    // The view is let go whatever the handlers do: it must not stay held. Letting go may
    // spring the content back, so the hit areas are rebuilt for whatever comes next.
    struct LetGo {
        UIEventSystem& events;
        Ref<UIScrollView>& view;
        ~LetGo() {
            if (view) view->Press(false);
            events.Invalidate();
        }
    } letGo{*this, scroll};
    // A plain pointer for the calls below; `go` holds the reference while handlers run.
    GameObject* g = go.get();
    if (!Notify(g, UIEventKind::Release)) return;
    if (scroll) {
        // Normally the view is let go here, ahead of the drag-end and click handlers. The reset
        // keeps the guard's destructor from letting it go a second time.
        scroll->Press(false);
        scroll.reset();
    }
    if (dragging && !Notify(g, UIEventKind::DragEnd)) return;
    // A click is a release over the pressed object that did not travel too far.
    float threshold = e.pointerId != 0 ? touchClickThreshold : mouseClickThreshold;
    GameObject* under = Raycast(e.position);
    // Both conditions are needed: a short move can leave a small object, and a long one can end on
    // the object it began on.
    bool click = p.travelled <= threshold && under == g;
    if (!click) {
        // A drag that ends over an object drops on it (the dragged object itself included).
        if (dragging) Notify(under, UIEventKind::Drop, UIEventArgs{.dragged = g});
        return;
    }
    // An object that stops receiving during its click is not remembered for a double click.
    if (!Notify(g, UIEventKind::Click)) return;
    double now = Time::unscaledTime;
    // With a limit of 0.25, clicks at 1.00 and 1.20 seconds make a double click; at 1.00 and 1.30
    // the second one starts a new pair.
    bool dbl = lastClicked_ == go && lastClickTime_ >= 0 && now - lastClickTime_ <= doubleClickTime;
    lastClicked_ = dbl ? Ref<GameObject>() : go;  // a third click starts over
    lastClickTime_ = dbl ? -1 : now;
    if (dbl) Notify(g, UIEventKind::DoubleClick);
}

void UIEventSystem::Scroll(const PointerEvent& e) {
    GameObject* go = Raycast(e.position);
    Ref<GameObject> keep(go);
    // Handlers see the wheel before the view moves, and one that closes the object prevents the
    // scrolling. Over empty space Notify returns false for null.
    if (!Notify(go, UIEventKind::Scroll, UIEventArgs{.scroll = e.scroll})) return;
    if (UIScrollView* view = DragTarget(go)) {
        view->Scroll(e.scroll);
        // The content may now lie elsewhere under the pointer, so cached hit areas no longer hold.
        Invalidate();
    }
}

void UIEventSystem::ProcessKey(int key) {
    GameObject* go = selected_.get();
    // With nothing selected `go` is null and Notify drops the key.
    Notify(go, UIEventKind::Key, UIEventArgs{.key = key});
}

void UIEventSystem::ProcessText(const std::string& text, bool submit, bool backspace) {
    UIInput* in = UIInput::selection;
    if (!in || !in->isActiveAndEnabled()) return;
    // Keeps the field referenced through the edits below, which use it several times.
    Ref<Component> keep(in);
    if (backspace) in->Backspace();
    if (!text.empty()) in->Insert(text);
    // Checked again because the edits above may have moved the focus; Submit runs only if this
    // field still has it.
    if (submit && UIInput::selection == in) in->Submit();
}

}  // namespace engine
