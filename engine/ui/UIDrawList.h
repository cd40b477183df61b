#pragma once
// One frame of UI drawing: finds every visible widget, puts them in draw order (panel depth,
// then widget depth, then enabling order), turns their geometry into screen quads and submits
// them with each panel's clip rectangle.

#include <optional>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class UIWidget;
class UIPanel;

class UIDrawList {
public:
    struct Entry {
        UIWidget* widget;
        UIPanel* panel;
        int panelDepth;
        int widgetDepth;
        uint64_t panelOrder;
        uint64_t widgetOrder;
        std::optional<IntRect> clip;
        float alpha;  // the panels' alpha
    };
    // Collects and sorts the visible widgets for a screen of `w` x `h` pixels.
    void Collect(int w, int h);
    const std::vector<Entry>& entries() const { return entries_; }
    // Draws the collected widgets.
    void Submit(Renderer& r);
    // Collect + Submit.
    void Draw(Renderer& r) {
        Collect(r.width(), r.height());
        Submit(r);
    }
    // A panel's clip rectangle on screen (intersected with clipping panels above it); nullopt
    // when nothing clips it.
    static std::optional<IntRect> ScreenClip(const UIPanel* p, int w, int h);

private:
    std::vector<Entry> entries_;
    std::vector<UIQuad> quads_;
    int w_ = 0, h_ = 0;
};

}  // namespace engine
