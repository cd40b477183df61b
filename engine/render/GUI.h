#pragma once
// Immediate-mode drawing for OnGUI: calls made during the OnGUI pass are queued and drawn on
// top of the UI by the render system at the end of the frame. Rectangles are in pixels, origin
// at the top-left of the screen.

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Text.h"

namespace engine {

class Renderer;

struct GUIStyle {
    int fontSize = 14;
    Color textColor = Color::white();
    TextAlign alignment = TextAlign::Left;
    bool wordWrap = true;
};

class GUI {
public:
    static void Label(const Rect& position, const std::string& text, const GUIStyle& style);
    static void Label(const Rect& position, const std::string& text) {
        Label(position, text, GUIStyle{});
    }
    // Tint applied to every label after it (like the engine's GUI.color).
    static inline Color color = Color::white();

    struct Entry {
        Rect rect;
        std::string text;
        GUIStyle style;
        Color tint;
    };
    static const std::vector<Entry>& Pending() { return pending_; }
    // Draws the queued labels (clipped to their rectangles) and empties the queue; with no
    // renderer the queue is just emptied.
    static void Flush(Renderer* r);

private:
    static inline std::vector<Entry> pending_;
};

}  // namespace engine
