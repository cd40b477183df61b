#pragma once
// The frame profiler's overlay, drawn by the render system over everything else in the frames
// it draws: a graph of the last frames' work stacked by their top-level phases (33.3 ms high
// with a line at 16.7 ms, one frame at 60 per second, or less where every frame is shorter:
// its height is written at its top right), the phases' mean times, the frame rate, the draw
// calls and quads of the UI, the Lua heap and the object under the pointer. Its numbers come from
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

    static constexpr int kFrames = 120;  // bars in the graph
    // The graph's height in milliseconds for frames of at most `maxMs`.
    static double ScaleFor(double maxMs);
    static Color PhaseColor(int index);

private:
    void Fill(Renderer& r, float x, float y, float w, float h, Color c);
    bool visible_ = false;
    std::vector<std::string> lines_;
};

}  // namespace engine
