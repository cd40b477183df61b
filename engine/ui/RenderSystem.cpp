/*
 * Owns the renderer and drives it through three hooks on the player, for the Input, Render and GUI
 * phases. RenderStep decides whether the frame is drawn and stores that in drawThisFrame_; GUIStep
 * follows the stored choice, finishes the frame and saves the screenshots that are due. A single
 * static instance is live at a time, and a generation number ties each set of hooks to the system
 * that added them.
 */
#include "engine/ui/RenderSystem.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Time.h"
#include "engine/render/GUI.h"
#include "engine/ui/Input.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Render};
}  // namespace

namespace engine {

RenderSystem* RenderSystem::Attach(Player& player, const Options& options) {
    auto sys = std::make_unique<RenderSystem>();
    sys->options_ = options;
    sys->player_ = &player;
    sys->renderer_ = CreateRenderer(options.backend, options.width, options.height, options.title);
    if (!sys->renderer_) {
        kLog.Warning("render: no window; drawing offscreen instead");
        // The stored options must name the backend really in use, since the render steps read them
        // to decide on skipping frames.
        sys->options_.backend = RenderBackend::Offscreen;
        sys->renderer_ = CreateRenderer(RenderBackend::Offscreen, options.width, options.height);
    }
    if (!options.screenshotPath.empty())
        sys->shots_.push_back({options.screenshotPath, options.screenshotFrame});
    for (const auto& [path, frame] : options.screenshots) sys->shots_.push_back({path, frame});
    Screen::width = options.width;
    Screen::height = options.height;
    // The profiler's overlay switch outlives the instance, so it is turned off before the old
    // system goes.
    if (instance_) instance_->overlay_.SetVisible(false);
    instance_ = std::move(sys);
    // After a second Attach the first system's hooks still hold 1 while generation_ is 2, so they
    // do nothing. Checking instance_ alone would let both sets run, giving two steps per phase.
    long gen = ++generation_;
    // Hooks stay on the player; a detached or replaced system makes the old ones do nothing.
    auto step = [gen](void (RenderSystem::*fn)()) {
        return [gen, fn] {
            if (instance_ && generation_ == gen) (instance_.get()->*fn)();
        };
    };
    player.AddHook(FramePhase::Input, step(&RenderSystem::InputStep));
    player.AddHook(FramePhase::Render, step(&RenderSystem::RenderStep));
    player.AddHook(FramePhase::GUI, step(&RenderSystem::GUIStep));
    kLog.Infof("render: %s %dx%d", BackendName(instance_->options_.backend), options.width,
               options.height);
    return instance_.get();
}

void RenderSystem::Detach() {
    if (instance_) instance_->overlay_.SetVisible(false);
    instance_.reset();
    ++generation_;
}

void RenderSystem::PollWindow(PlatformEvents& ev) {
    renderer_->PollEvents(ev);
    if (ev.quit) Application::Quit();
    if (player_)
        for (const AppEvent& a : ev.app) {
            if (a.kind == AppEvent::Kind::Focus) player_->PostFocus(a.on);
            else player_->PostPause(a.on);
        }
}

void RenderSystem::InputStep() {
    PlatformEvents ev;
    PollWindow(ev);
    Input::BeginFrame(ev, renderer_->height());
    // Must follow BeginFrame, which fills the key list; a simulated F3 therefore works too.
    if (options_.overlayAllowed && Input::GetKeyDown(KeyCode::F3)) {
        overlay_.Toggle();
        kLog.Info("profile: overlay {}", overlay_.visible() ? "on" : "off");
    }
}

bool RenderSystem::ShowOverlay(bool on) {
    if (!options_.overlayAllowed) return false;
    overlay_.SetVisible(on);
    return true;
}

void RenderSystem::KeepAlive() {
    PlatformEvents ev;
    PollWindow(ev);
}

bool RenderSystem::CaptureDue() const {
    // A shot whose frame has passed is still due: one asked for frame 30 at frame 40 is taken at
    // the next drawn frame.
    for (const Shot& s : shots_)
        if (!s.done && Time::frameCount >= s.frame) return true;
    return false;
}

void RenderSystem::RequestScreenshot(const std::string& path) {
    // Between the Render and GUI steps of a drawn frame this still captures that frame. If the
    // frame was skipped, the shot stays due and makes the next RenderStep draw.
    shots_.push_back({path, Time::frameCount});
    screenshotWritten_ = false;
}

void RenderSystem::RenderStep() {
    profile::Scope phase("draw list");
    // A headless run that takes one screenshot need not rasterise the frames before it.
    drawThisFrame_ =
        options_.backend != RenderBackend::Offscreen || options_.drawEveryFrame || CaptureDue();
    if (!drawThisFrame_) {
        // The draw list is still collected on skipped frames, only without being sent to the
        // renderer.
        drawList_.Collect(renderer_->width(), renderer_->height());
        return;
    }
    ++framesDrawn_;
    renderer_->BeginFrame(options_.clearColor);
    drawList_.Draw(*renderer_);
}

void RenderSystem::GUIStep() {
    if (!drawThisFrame_) {
        GUI::Flush(nullptr);
        return;
    }
    // Read before the frame ends, because the renderer has to be told of a capture ahead of
    // EndFrame. The overlay is drawn by then, so a visible one appears in the screenshot.
    bool capture = CaptureDue();
    {
        // The offscreen target rasterises its recorded quads here; a window presents.
        profile::Scope phase(options_.backend == RenderBackend::Offscreen ? "rasterise" : "window");
        GUI::Flush(renderer_.get());
        overlay_.Draw(*renderer_);
        if (capture) renderer_->RequestCapture();
        renderer_->EndFrame();
    }
    if (profile::Active()) [[unlikely]] {
        profile::SetCounter(profile::Counter::DrawCalls, renderer_->stats().batches);
        profile::SetCounter(profile::Counter::Quads, renderer_->stats().quads);
    }
    if (!capture) return;
    profile::Scope phase("screenshot");
    // Every shot due now is this frame; each is tried once (a failure is logged by the renderer).
    for (size_t i = 0; i < shots_.size(); ++i) {
        if (shots_[i].done || Time::frameCount < shots_[i].frame) continue;
        shots_[i].done = true;
        std::string path = shots_[i].path;
        screenshotWritten_ = renderer_->SaveScreenshot(path);
        if (screenshotWritten_)
            kLog.Infof("render: screenshot of frame %ld written to %s", Time::frameCount,
                       path.c_str());
    }
    // Any shot still waiting holds the flag down: with shots at frames 10 and 30 it stays false
    // after 10, and after 30 it tells whether that last save worked.
    for (const Shot& s : shots_)
        if (!s.done) screenshotWritten_ = false;
}

}  // namespace engine
