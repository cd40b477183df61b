/*
 * Turns the profiler's history into a panel of text, a stacked bar graph and a legend, redrawn
 * from scratch on each Draw. Draw first gathers times and counters, then builds the strings in
 * lines_, sizes the panel from their number, and finally issues quads and labels. Text and legend
 * share lines_, with the legend's entries after the fixed ones. Bars and legend squares both take
 * their colour from the profiler's index for the phase name, which keeps them matched whatever the
 * sort order.
 */
#include "engine/ui/ProfilerOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"
#include "engine/render/GUI.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UITools.h"

namespace engine {

namespace {
constexpr float kMargin = 8;
constexpr float kPad = 8;
constexpr float kLine = 22;
constexpr int kFont = 17;
constexpr float kGraphHeight = 110;
constexpr int kLegend = 8;  // phases named under the graph
constexpr size_t kMaxPathChars = 56;

// The arguments are passed as doubles, so formats must use floating-point conversions; whole
// counts are printed with %.0f. Text beyond 127 characters is cut off.
std::string Format(const char* fmt, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

// "UI_Root/layerPop/LoginPanel(Clone)/box/btnLogin", its start cut when long.
std::string PathOf(GameObject* go) {
    std::string path = go ? UITools::GetPath(*go) : std::string();
    if (path.size() > kMaxPathChars) {
        // A 70-byte path is cut at 14, keeping its last 56 bytes behind the dots. The cut then
        // moves past UTF-8 continuation bytes (10xxxxxx), so the text does not start in the middle
        // of a character.
        size_t cut = path.size() - kMaxPathChars;
        while (cut < path.size() && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) ++cut;
        path = "..." + path.substr(cut);
    }
    return path;
}
}  // namespace

double ProfilerOverlay::ScaleFor(double maxMs) {
    // Frames from 9 to 33 ms get 33.3 (two frames at 60 a second), so that the 16.7 ms budget
    // reads at a glance; faster ones the next round figure with some room, so that their
    // phases still show; slower ones the next round figure.
    static const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 33.3, 50, 100, 200, 500, 1000};
    // Steps below 33.3 need a tenth of headroom: 4.2 gives 5, but 4.6 is over 4.5 and gives 10,
    // and 9.5 goes on to 33.3. Zero gives 0.1, so the result can be divided by.
    for (double s : steps)
        if (maxMs <= s && (s >= 33.3 || maxMs < s * 0.9)) return s;
    // Past the table the scale rounds up to whole seconds: 1200 ms gives 2000.
    return std::ceil(maxMs / 1000) * 1000;
}

Color ProfilerOverlay::PhaseColor(int index) {
    static const Color palette[] = {
        {0.30f, 0.69f, 0.31f}, {0.13f, 0.59f, 0.95f}, {1.00f, 0.60f, 0.00f}, {0.91f, 0.12f, 0.39f},
        {0.61f, 0.15f, 0.69f}, {0.00f, 0.74f, 0.83f}, {0.80f, 0.86f, 0.22f}, {0.47f, 0.33f, 0.28f},
        {0.62f, 0.62f, 0.62f}, {1.00f, 0.92f, 0.23f}, {0.25f, 0.32f, 0.71f}, {0.96f, 0.26f, 0.21f},
    };
    constexpr int n = sizeof palette / sizeof palette[0];
    // The second modulo keeps negative indices in range: -1 gives 11, while 14 wraps to 2.
    return palette[((index % n) + n) % n];
}

// The flag and the profiler's own overlay switch must change together, so visibility goes through
// here instead of writing visible_ directly.
void ProfilerOverlay::SetVisible(bool on) {
    visible_ = on;
    profile::SetOverlay(on);
}

void ProfilerOverlay::Fill(Renderer& r, float x, float y, float w, float h, Color c) {
    if (w <= 0 || h <= 0) return;
    r.Draw(Quad::Rect(x, y, w, h, c));
}

void ProfilerOverlay::Draw(Renderer& r) {
    // Cleared even when hidden, so lines() does not return text from an earlier Draw.
    lines_.clear();
    if (!visible_) return;
    // What the UI drew so far this frame: the overlay's own quads are not counted.
    const RenderStats ui = r.stats();
    // Zero until a frame has been recorded; the loops over the history then do nothing.
    const int n = std::min(profile::HistorySize(), kFrames);

    double lastMs = 0, maxMs = 0, fps = 0;
    std::map<std::string, double> totals;  // ms over the n frames, by phase
    for (int back = 0; back < n; ++back) {
        const profile::FramePhases& f = profile::History(back);
        double ms = static_cast<double>(f.workNs) / 1e6;
        if (back == 0) lastMs = ms;
        maxMs = std::max(maxMs, ms);
        for (int i = 0; i < f.count; ++i) totals[f.names[i]] += static_cast<double>(f.ns[i]) / 1e6;
    }
    // The rate over the last second's frames (at most 60 of them).
    if (n >= 2) {
        // 61 frames have 60 intervals between their starts; if those take 1.2 s, the rate is 50.
        // Measuring start to start includes the time between frames that workNs leaves out.
        int span = std::min(n - 1, 60);
        double seconds =
            static_cast<double>(profile::History(0).startNs - profile::History(span).startNs) / 1e9;
        if (seconds > 0) fps = span / seconds;
    }
    double heap = static_cast<double>(profile::CounterValue(profile::Counter::LuaHeapBytes));
    Vector2 at = UICamera::events().lastEventPosition;
    GameObject* under = UICamera::Raycast(at);

    lines_.push_back(Format("frame %.2f ms  max %.2f ms  fps %.1f", lastMs, maxMs, fps));
    lines_.push_back(Format("draw calls %.0f  quads %.0f", static_cast<double>(ui.batches),
                            static_cast<double>(ui.quads)));
    lines_.push_back(heap > 0 ? Format("Lua heap %.1f KB", heap / 1024) : "Lua heap -");
    lines_.push_back(Format("pointer %.0f,%.0f: ", at.x, at.y) +
                     (under ? PathOf(under) : std::string("nothing")));
    // Marks where the legend begins: lines_[textLines + i] belongs to phases[i].
    const size_t textLines = lines_.size();

    std::vector<std::pair<double, std::string>> phases;
    // The mean is over all n frames, including those where the phase did not run: 6 ms in one
    // frame of 120 shows as 0.050 ms.
    for (auto& [name, ms] : totals) phases.push_back({ms / std::max(n, 1), name});
    // Equal times are ordered by name, so such entries do not swap places from frame to frame.
    std::sort(phases.begin(), phases.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (phases.size() > kLegend) phases.resize(kLegend);
    for (auto& [ms, name] : phases)
        lines_.push_back(name + Format(ms >= 0.1 ? " %.2f ms" : " %.3f ms", ms));

    const float width = std::min(static_cast<float>(r.width()) - 2 * kMargin, 520.0f);
    // The legend has two columns, so 5 phases need 3 rows. With 4 text lines and 8 phases the
    // height comes to 318 pixels.
    const int legendRows = static_cast<int>((phases.size() + 1) / 2);
    const float height = kPad + kLine * static_cast<float>(textLines) + kPad + kGraphHeight + kPad +
                         kLine * static_cast<float>(legendRows) + kPad;
    const float x0 = kMargin, y0 = kMargin;
    // Lifts any clip still set from earlier drawing, which would otherwise cut the panel.
    r.SetClip(std::nullopt);
    Fill(r, x0, y0, width, height, {0, 0, 0, 0.72f});

    // The graph: newest frame on the right, each bar its phases stacked from the bottom.
    const float gx = x0 + kPad, gw = width - 2 * kPad;
    const float gy = y0 + kPad + kLine * static_cast<float>(textLines) + kPad;
    // A 520-pixel panel leaves 504 for the graph, or 4.2 per bar, of which one pixel is the gap.
    // With fewer than kFrames frames the left side stays empty.
    const float barW = gw / kFrames;
    const double scaleMs = ScaleFor(maxMs);
    const float perMs = kGraphHeight / static_cast<float>(scaleMs);
    Fill(r, gx, gy, gw, kGraphHeight, {1, 1, 1, 0.08f});
    for (int back = 0; back < n; ++back) {
        const profile::FramePhases& f = profile::History(back);
        float x = gx + gw - barW * static_cast<float>(back + 1);
        float bottom = gy + kGraphHeight;
        for (int i = 0; i < f.count && bottom > gy; ++i) {
            float h = static_cast<float>(f.ns[i]) / 1e6f * perMs;
            // Each segment is limited to the room left above it, so a bar cannot rise out of the
            // graph.
            h = std::min(h, bottom - gy);
            Fill(r, x, bottom - h, std::max(barW - 1, 1.0f), h,
                 PhaseColor(profile::PhaseIndex(f.names[i])));
            bottom -= h;
        }
    }
    // On a scale below the budget the line would fall above the graph, so it is left out.
    if (scaleMs >= 16.67) Fill(r, gx, gy + kGraphHeight - 16.67f * perMs, gw, 1, {1, 1, 1, 0.6f});

    // Text, then the legend's colour squares beside its names.
    Color tint = GUI::color;
    GUI::color = Color::white();
    GUIStyle style{kFont, Color::white(), TextAlign::Left, false};
    for (size_t i = 0; i < textLines; ++i)
        GUI::Label({x0 + kPad, y0 + kPad + kLine * static_cast<float>(i), width - 2 * kPad, kLine},
                   lines_[i], style);
    GUIStyle right{kFont, Color{1, 1, 1, 0.7f}, TextAlign::Right, false};
    GUI::Label({gx, gy, gw - 4, kLine}, Format("%g ms", scaleMs), right);
    const float ly = gy + kGraphHeight + kPad, colW = (width - 2 * kPad) / 2;
    for (size_t i = 0; i < phases.size(); ++i) {
        float lx = x0 + kPad + colW * static_cast<float>(i % 2);
        float rowY = ly + kLine * static_cast<float>(i / 2);
        // The 5-pixel offset centres the 12-pixel square in the 22-pixel row.
        Fill(r, lx, rowY + 5, 12, 12, PhaseColor(profile::PhaseIndex(phases[i].second.c_str())));
        GUI::Label({lx + 18, rowY, colW - 18, kLine}, lines_[textLines + i], style);
    }
    GUI::Flush(&r);
    GUI::color = tint;
}

}  // namespace engine
