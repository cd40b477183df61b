/*
 * Drives a scene frame by frame: Run repeats RunFrame until a quit request or a limit, then shuts
 * down once. RunFrame sets the Time values from the clock, runs the posted calls, steps the scene
 * through its phases with the hooks between them, and lets Pace idle until the next frame is due
 * while task completions are served. Focus and pause changes go through Post, so they take effect
 * in a frame's input phase and not in the middle of an update.
 */
#include "engine/core/Player.h"

#include <algorithm>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/FrameStats.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Profiler.h"
#include "engine/core/Time.h"
#include "engine/task/AsyncOp.h"

namespace engine {

double RealClock::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// onWake runs once before the clock is looked at, so completions are served even when t has
// already passed. After each wait the clock is read again, so an early return just waits for the
// rest.
void RealClock::IdleUntil(double t, const std::function<void()>& onWake) {
    onWake();
    for (;;) {
        double now = Now();
        if (now >= t) return;
        // t counts seconds from start_, as Now() does, so adding start_ gives a steady-clock time.
        auto deadline = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(t));
        if (MainThreadWaker::WaitUntil(deadline)) onWake();
    }
}

// A clock passed in is not owned and must outlive the player. Clearing quitRequested keeps an
// earlier request from ending Run before its first frame.
Player::Player(Scene& scene, Clock* clock) : scene_(scene), clock_(clock) {
    if (!clock_) {
        ownedClock_ = std::make_unique<RealClock>();
        clock_ = ownedClock_.get();
    }
    scene_.MakeCurrent();
    scene_.tasks().MakeCurrent();
    Application::quitRequested = false;
}

Player::~Player() { Shutdown(); }

// The flag is set before the broadcast, so handlers already read the new value.
void Player::PostFocus(bool focus) {
    Post([this, focus] {
        Application::isFocused = focus;
        scene_.BroadcastFocus(focus);
    });
}

void Player::PostPause(bool pause) {
    Post([this, pause] {
        Application::isPaused = pause;
        scene_.BroadcastPause(pause);
    });
}

void Player::Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void Player::AddHook(FramePhase phase, std::function<void()> fn) {
    hooks_.emplace_back(phase, std::move(fn));
}

// Holds nest: the outermost pair alone measures time, and an EndHold without a BeginHold is
// ignored.
void Player::BeginHold() {
    if (holds_++ != 0) return;
    holdStart_ = clock_->Now();
    // A trace shows why this frame took so long.
    if (profile::Active()) holdSpan_ = profile::AsyncBegin("debugger", "held by the debugger");
}

void Player::EndHold() {
    if (holds_ == 0) return;
    if (--holds_ != 0) return;
    // RunFrame subtracts held_ from the clock: after a hold from 100 s to 130 s, the game's time
    // goes on from 100. The max keeps held_ from shrinking.
    held_ += std::max(0.0, clock_->Now() - holdStart_);
    profile::AsyncEnd("debugger", holdSpan_);
    holdSpan_ = 0;
}

void Player::RunFrame() {
    auto wallStart = std::chrono::steady_clock::now();
    double now = clock_->Now();
    double start = now - held_;
    // A negative lastFrameStart_ means no frame has run yet, so the first delta is 0.
    float unscaled = lastFrameStart_ < 0 ? 0.0f : static_cast<float>(start - lastFrameStart_);
    lastFrameStart_ = start;
    // A long stall is cut to maximumDeltaTime, which also bounds the fixed steps to catch up on
    // below. realtimeSinceStartup is not cut.
    unscaled = std::min(unscaled, Time::maximumDeltaTime);
    Time::unscaledDeltaTime = unscaled;
    Time::deltaTime = unscaled * Time::timeScale;
    Time::unscaledTime += unscaled;
    Time::time += Time::deltaTime;
    Time::realtimeSinceStartup = start;
    ++Time::frameCount;

    auto run = [this](FramePhase p) {
        for (auto& [phase, fn] : hooks_)
            if (phase == p) fn();
    };

    // Waits registered from here on, in this frame, count as this frame's.
    scene_.tasks().BeginFrame(Time::frameCount, Time::time, start);
    if (profile::Armed()) [[unlikely]]
        profile::BeginFrame(Time::frameCount);
    // One after another, so that they tile the frame (engine/core/Profiler.h).
    profile::PhaseSequence phases;
    phases.Next("input");
    // The list is moved out first, so a call posted by one of these waits for the next frame and
    // cannot disturb the loop.
    auto posted = std::move(posted_);
    posted_.clear();
    for (auto& fn : posted) fn();
    run(FramePhase::Input);

    phases.Next("FixedUpdate");
    Time::inFixedTimeStep = true;
    // Runs as many steps as fit: with a step of 0.02, fixedTime 1.00 and time 1.05, it steps to
    // 1.02 and 1.04 and leaves 0.01 for later. The step must be above zero or the loop does not
    // end.
    while (Time::fixedTime + Time::fixedDeltaTime <= Time::time) {
        Time::fixedTime += Time::fixedDeltaTime;
        scene_.RunFixedUpdate();
    }
    Time::inFixedTimeStep = false;

    phases.Next("Start");
    scene_.RunStarts();
    phases.Next("Update");
    scene_.RunUpdate();
    phases.Next("tasks");
    scene_.tasks().ResumeUpdatePass();
    phases.Next("LateUpdate");
    scene_.RunLateUpdate();
    phases.Next("draw");
    run(FramePhase::Render);
    phases.Next("OnGUI");
    scene_.RunOnGUI();
    phases.Next("present");
    run(FramePhase::GUI);
    phases.Next("end of frame");
    scene_.tasks().ResumeEndOfFrame();
    run(FramePhase::EndOfFrame);
    phases.Next("destroy");
    // Comes after drawing and the end-of-frame tasks, so objects queued for destruction last until
    // those are done.
    scene_.ProcessDestroyQueue();
    PlayerPrefs::FlushIfDirty();
    phases.End();
    if (profile::Active()) [[unlikely]]
        profile::EndFrame();
    if (frameStats) {
        using Seconds = std::chrono::duration<double>;
        // Taken before Pace, so idle time does not count as work. The first frame has no earlier
        // start and passes -1 as its interval.
        double work = Seconds(std::chrono::steady_clock::now() - wallStart).count();
        bool first = lastWallStart_ == std::chrono::steady_clock::time_point{};
        frameStats->Add(work, first ? -1.0 : Seconds(wallStart - lastWallStart_).count());
    }
    lastWallStart_ = wallStart;
    // Takes the raw clock reading, not start, because IdleUntil compares against the clock with
    // holds included.
    Pace(now);
    clock_->FrameDone();
}

void Player::Pace(double frameStart) {
    double deadline = frameStart;
    int rate = Application::targetFrameRate;
    // Counted from the frame's start, so work uses up part of the wait: at a rate of 50, a frame
    // that took 15 ms idles for 5.
    if (!uncapped && rate > 0) deadline = frameStart + 1.0 / rate;
    clock_->IdleUntil(deadline, [this] {
        profile::Scope phase("completions");
        scene_.tasks().ServiceCompletions();
    });
}

void Player::RunFrames(long n) {
    for (long i = 0; i < n && !Application::quitRequested; ++i) RunFrame();
}

void Player::Run(const Limits& limits) {
    // Limits can switch uncapped on but not off.
    uncapped = uncapped || limits.uncapped;
    // The time budget is wall-clock time even when the frame clock is a fixed one.
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    long frames = 0;
    while (!Application::quitRequested) {
        // A negative limit means none, and 0 runs no frame. Both are tested between frames, so the
        // last one may overrun the time.
        if (limits.frames >= 0 && frames >= limits.frames) break;
        if (limits.seconds >= 0 && elapsed() >= limits.seconds) break;
        RunFrame();
        ++frames;
    }
    Shutdown();
}

void Player::Shutdown() {
    if (shutDown_) return;
    // Set before the broadcast, so a quit handler that leads back here returns at once.
    shutDown_ = true;
    scene_.BroadcastQuit();
    // Each frame already wrote what changed; a quit that changed nothing leaves the file as is.
    PlayerPrefs::FlushIfDirty();
}

}  // namespace engine
