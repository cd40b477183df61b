#pragma once
// One frame of UI drawing: finds every visible widget, puts them in draw order (panel depth,
// then widget depth, then enabling order), turns their geometry into screen quads and submits
// them with each panel's clip rectangle.

#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class UIWidget;
class UIPanel;
class Transform;
class GameObject;

class UIDrawList {
public:
    struct Entry {
        // What each frame writes and drawing reads first share a cache line; the screen quad
        // follows.
        UIWidget* widget;
        uint32_t panelIndex = 0;  // in the frame's panels
        uint32_t screenCount = 0;
        float alpha = 1;  // the panels' alpha
        // Geometry was made while collecting (Draw collects so: the widget is in cache then);
        // otherwise Submit asks for it. Drawable: it has quads.
        bool hasGeometry = false;
        bool drawable = false;
        // What the screen quads were made from, kept in the slot while the same widget comes
        // at the same place of the collection. Made while collecting, so drawing in depth order
        // reads only these slots, not the widgets scattered over memory.
        struct ScreenKey {
            const UIWidget* widget = nullptr;
            uint64_t geometry = 0, world = 0, screen = 0;
            float alpha = 0;
            bool operator==(const ScreenKey&) const = default;
        } screenKey;
        engine::Quad screenQuad;                // the one screen quad of most widgets
        std::vector<engine::Quad> screenQuads;  // more than one
    };
    // Collects and sorts the visible widgets for a screen of `w` x `h` pixels.
    void Collect(int w, int h) { Collect(w, h, false); }
    // In draw order.
    std::vector<Entry> entries() const;
    // Draws the collected widgets.
    void Submit(Renderer& r);
    // Collect + Submit.
    void Draw(Renderer& r) {
        Collect(r.width(), r.height(), true);
        Submit(r);
    }
    // A panel's clip rectangle on screen (intersected with clipping panels above it); nullopt
    // when nothing clips it.
    static std::optional<IntRect> ScreenClip(const UIPanel* p, int w, int h);

private:
    void Collect(int w, int h, bool geometry);
    // The screen mapping of a `w` x `h` target: names it anew when it changed.
    void SetScreen(int w, int h);
    // The entry's screen quads from its geometry at placement `n`, unless those it has were
    // made from the same.
    void MakeScreenQuads(Entry& e, const std::vector<UIQuad>& quads, const Transform::World& n) {
        // The screen quads stay while the widget, its geometry, the placement, the panels'
        // alpha and the screen mapping do (a NaN alpha never compares equal: redone every
        // frame).
        Entry::ScreenKey key{e.widget, e.widget->geometrySerial_, n.serial, screen_, e.alpha};
        if (e.screenKey == key) return;
        e.screenKey = key;
        RemakeScreenQuads(e, quads, n);
    }
    void RemakeScreenQuads(Entry& e, const std::vector<UIQuad>& quads, const Transform::World& n);
    UIPanel* PanelOn(const Transform* t) const;
    // The panel drawing `w`: remembered on the widget while neither the tree's shape nor the set
    // of panels changes.
    UIPanel* PanelFor(UIWidget* w) {
        if (w->drawPanelSet_ == panelSet_ && w->drawPanelShape_ == Transform::hierarchyVersion())
            return w->drawPanel_;
        return FindPanelFor(w);
    }
    UIPanel* FindPanelFor(UIWidget* w);
    std::vector<std::pair<const GameObject*, UIPanel*>> panelObjects_, lastPanelObjects_;
    // Names this list's current set of panels; unique across lists (0: none yet).
    uint64_t panelSet_ = 0;
    static inline uint64_t panelSets_ = 0;
    // Per frame, kept for their storage.
    struct PanelInfo {
        UIPanel* panel;
        std::optional<IntRect> clip;
        Vector2 softness;
        float alpha;
        bool visible;
        uint32_t rank;       // in draw order of the panels
        bool shows = false;  // visible, not clipped away, not transparent
    };
    std::vector<PanelInfo> panels_;
    std::vector<std::pair<std::pair<int, uint64_t>, uint32_t>> ranks_;  // to panels_ index
    std::vector<Entry> entries_;  // the first entryCount_ are this frame's
    size_t entryCount_ = 0;
    struct Key {
        uint64_t k1, k2;
        uint32_t index;
        bool operator==(const Key&) const = default;
    };
    // Sort keys in collection order, this frame's and last frame's; sorted_ is scratch.
    std::vector<Key> keys_, lastKeys_, sorted_;
    std::vector<uint32_t> order_;
    int w_ = 0, h_ = 0;
    // Names the screen mapping (size and pixels per unit) of the last frame, so that screen
    // quads made under another mapping are never taken for these.
    uint64_t screen_ = 0;
    float screenPpu_ = 0;
    int screenW_ = -1, screenH_ = -1;
    static inline uint64_t screens_ = 0;
};

}  // namespace engine
