#pragma once
// Puts drawing and input into a Player's frame: the Input step polls the window (or takes the
// synthetic events), routes pointers to the UI and hands the window's focus and minimise/restore
// changes to the player as its focus and pause steps (next frame); the Render step draws the UI;
// after OnGUI the immediate-mode labels are drawn on top, the frame is finished, and each
// screenshot is written when its frame comes (several may be asked for, ahead or while running).
//
//   engine::RenderSystem::Options o;
//   o.backend = engine::RenderBackend::Offscreen;
//   o.width = 720; o.height = 1280;
//   o.screenshotPath = "out.png"; o.screenshotFrame = 30;
//   engine::RenderSystem::Attach(player, o);

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Player.h"
#include "engine/render/Renderer.h"
#include "engine/ui/ProfilerOverlay.h"
#include "engine/ui/UIDrawList.h"

namespace engine {

class RenderSystem {
public:
    struct Options {
        RenderBackend backend = RenderBackend::Null;
        int width = 720;
        int height = 1280;
        std::string screenshotPath;  // empty: none
        long screenshotFrame = 1;    // Time::frameCount of the frame to capture
        // More screenshots: file and frame each.
        std::vector<std::pair<std::string, long>> screenshots;
        Color clearColor{0, 0, 0, 1};
        // The offscreen target rasterises only the frames it captures (layout still runs every
        // frame); set this to rasterise every frame.
        bool drawEveryFrame = false;
        std::string title = "shell";
        // The profiler's overlay may be shown (F3 toggles it); debug runs allow it.
        bool overlayAllowed = false;
    };
    // Creates the renderer and adds the frame hooks; sets Screen::width/height. A window that
    // cannot open falls back to the offscreen target (logged). Replaces an earlier system.
    static RenderSystem* Attach(Player& player, const Options& options);
    static RenderSystem* Instance() { return instance_.get(); }
    // Drops the renderer (the hooks added to the player then do nothing).
    static void Detach();

    Renderer& renderer() { return *renderer_; }
    const Options& options() const { return options_; }
    UIDrawList& drawList() { return drawList_; }
    // Every screenshot asked for so far has been taken, and the last one written.
    bool screenshotWritten() const { return screenshotWritten_; }
    // Frames rasterised so far (an offscreen target skips the frames no screenshot needs).
    long framesDrawn() const { return framesDrawn_; }
    // A screenshot of the first frame drawn from now on (this one, if it is still to be drawn).
    void RequestScreenshot(const std::string& path);
    // Shows or hides the profiler's overlay; false when this run does not allow it.
    bool ShowOverlay(bool on);
    const ProfilerOverlay& overlay() const { return overlay_; }

    // While the frame loop is held (a debugger stopped the scripts): answers the window so the
    // system does not take it for hung. Focus and pause changes and the close button are kept
    // for the next frame; pointer and text input is dropped (the game cannot act on it).
    void KeepAlive();

    // The frame steps (public so tools can drive them without a Player).
    void InputStep();
    void RenderStep();
    void GUIStep();

private:
    Player* player_ = nullptr;  // receives the window's focus and pause changes
    Options options_;
    std::unique_ptr<Renderer> renderer_;
    UIDrawList drawList_;
    ProfilerOverlay overlay_;
    struct Shot {
        std::string path;
        long frame;
        bool done = false;
    };
    std::vector<Shot> shots_;
    bool screenshotWritten_ = false;
    bool drawThisFrame_ = true;
    long framesDrawn_ = 0;
    bool CaptureDue() const;
    // Takes the window's events: quits on its close button, passes focus and pause changes on.
    void PollWindow(PlatformEvents& ev);
    static inline std::unique_ptr<RenderSystem> instance_;
    static inline long generation_ = 0;
};

}  // namespace engine
