#pragma once
// The frame profiler's overlay, drawn by the render system over everything else in the frames
// it draws: a graph of the last frames' work stacked by their top-level phases (a line at
// 16.7 ms, one frame at 60 per second), the phases' mean times, the frame rate, the draw calls
// and quads of the UI, the Lua heap and the object under the pointer. Its numbers come from
// the profiler's history (engine/core/Profiler.h), which records while the overlay is shown.
//
//   engine::ProfilerOverlay overlay;
//   overlay.SetVisible(true);              // history records from the next frame on
//   ...                                    // each drawn frame, before it ends:
//   overlay.Draw(renderer);

#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Renderer;

class ProfilerOverlay {
public:
    bool visible() const { return visible_; }
    void SetVisible(bool on);
    void Toggle() { SetVisible(!visible_); }

    // Draws the overlay when visible (pixels, origin top-left), after the GUI labels.
    void Draw(Renderer& r);
    // The text lines of the last Draw, top to bottom (the legend's lines last).
    const std::vector<std::string>& lines() const { return lines_; }

    static constexpr int kFrames = 120;       // bars in the graph
    static constexpr double kScaleMs = 33.3;  // the graph's height in milliseconds
    static Color PhaseColor(int index);

private:
    void Fill(Renderer& r, float x, float y, float w, float h, Color c);
    bool visible_ = false;
    std::vector<std::string> lines_;
};

}  // namespace engine
