#include "engine/ui/RenderSystem.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/GUI.h"
#include "engine/ui/Input.h"

namespace engine {

RenderSystem* RenderSystem::Attach(Player& player, const Options& options) {
    auto sys = std::make_unique<RenderSystem>();
    sys->options_ = options;
    sys->player_ = &player;
    if (!options.screenshotPath.empty()) sys->shots_.push_back({options.screenshotPath, options.screenshotFrame});
    for (const auto& [path, frame] : options.moreScreenshots) sys->shots_.push_back({path, frame});
    sys->renderer_ = CreateRenderer(options.backend, options.width, options.height, options.title);
    if (!sys->renderer_) {
        Log::Warning("render: no window; drawing offscreen instead");
        sys->options_.backend = RenderBackend::Offscreen;
        sys->renderer_ = CreateRenderer(RenderBackend::Offscreen, options.width, options.height);
    }
    Screen::width = options.width;
    Screen::height = options.height;
    instance_ = std::move(sys);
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
    Log::Infof("render: %s %dx%d", BackendName(instance_->options_.backend), options.width, options.height);
    return instance_.get();
}

void RenderSystem::Detach() {
    instance_.reset();
    ++generation_;
}

void RenderSystem::InputStep() {
    PlatformEvents ev;
    renderer_->PollEvents(ev);
    if (ev.quit) Application::Quit();
    if (player_)
        for (const AppEvent& a : ev.app) {
            if (a.kind == AppEvent::Kind::Focus) player_->PostFocus(a.on);
            else player_->PostPause(a.on);
        }
    Input::BeginFrame(ev, renderer_->height());
}

bool RenderSystem::CaptureDue() const {
    for (const Shot& s : shots_)
        if (Time::frameCount >= s.frame) return true;
    return false;
}

void RenderSystem::RequestScreenshot(const std::string& path) {
    // Asked before this frame's render step: this frame; after it, the next one.
    shots_.push_back({path, Time::frameCount + (renderedFrame_ == Time::frameCount ? 1 : 0)});
    screenshotWritten_ = false;
}

void RenderSystem::RenderStep() {
    // A headless run that takes one screenshot need not rasterise the frames before it.
    renderedFrame_ = Time::frameCount;
    drawThisFrame_ = options_.backend != RenderBackend::Offscreen || options_.drawEveryFrame || CaptureDue();
    if (!drawThisFrame_) {
        drawList_.Collect(renderer_->width(), renderer_->height());
        return;
    }
    renderer_->BeginFrame(options_.clearColor);
    drawList_.Draw(*renderer_);
}

void RenderSystem::GUIStep() {
    if (!drawThisFrame_) {
        GUI::Flush(nullptr);
        return;
    }
    GUI::Flush(renderer_.get());
    bool capture = CaptureDue();
    if (capture) renderer_->RequestCapture();
    renderer_->EndFrame();
    if (capture) {
        // Every shot due is this frame's picture; a failed write is logged by the renderer and
        // not tried again.
        for (auto it = shots_.begin(); it != shots_.end();) {
            if (Time::frameCount < it->frame) {
                ++it;
                continue;
            }
            if (renderer_->SaveScreenshot(it->path))
                Log::Infof("render: screenshot of frame %ld written to %s", Time::frameCount, it->path.c_str());
            it = shots_.erase(it);
        }
        screenshotWritten_ = shots_.empty();
    }
}

}  // namespace engine
