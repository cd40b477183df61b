#pragma once
// The frame loop. One frame: queued platform events (focus), input, fixed steps, Start of new
// components, Update, task pass, LateUpdate, render, OnGUI, end-of-frame waits, deferred
// destroys, then pacing: the idle time before the next frame's deadline services completed
// operations so a task awaiting one resumes before the next frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Scene.h"

namespace engine {

class FrameStats;

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;  // seconds
    // Waits until `t`, servicing `onWake` whenever a completion arrives first.
    virtual void IdleUntil(double t, const std::function<void()>& onWake) = 0;
    virtual void FrameDone() {}
};

class RealClock : public Clock {
public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() override;
    void IdleUntil(double t, const std::function<void()>& onWake) override;

private:
    std::chrono::steady_clock::time_point start_;
};

// Advances by a fixed step per frame and never sleeps: deterministic timing for tests.
class FixedClock : public Clock {
public:
    explicit FixedClock(double step = 1.0 / 60.0) : step_(step) {}
    double Now() override { return now_; }
    void IdleUntil(double, const std::function<void()>& onWake) override { onWake(); }
    void FrameDone() override { now_ += step_; }
    void Advance(double s) { now_ += s; }

private:
    double step_;
    double now_ = 0;
};

enum class FramePhase { Input, Render, GUI, EndOfFrame };

class Player {
public:
    explicit Player(Scene& scene, Clock* clock = nullptr);
    ~Player();

    Scene& scene() { return scene_; }
    Clock& clock() { return *clock_; }
    void RunFrame();
    void RunFrames(long n);
    struct Limits {
        long frames = -1;       // stop after this many frames (-1: no limit)
        double seconds = -1;    // stop after this much real time
        bool uncapped = false;  // ignore the target frame rate
    };
    // Runs until Application::Quit() or a limit; then every component's quit step runs.
    void Run(const Limits& limits);
    // Called after Run and on shutdown: quit steps once.
    void Shutdown();

    // Platform focus change, delivered at the start of the next frame.
    void PostFocus(bool focus);
    // Platform pause (to the background) or resume, delivered at the start of the next frame.
    void PostPause(bool pause);
    // Work done on the main thread at the start of the next frame (engine messages, input).
    void Post(std::function<void()> fn);
    void AddHook(FramePhase phase, std::function<void()> fn);
    // The frame loop is held inside a frame (a debugger stopped the scripts): the time until
    // EndHold is left out of the frame clock, so deltas, game time and the tasks' real-time
    // waits go on from where they were instead of jumping. Nested holds count once.
    void BeginHold();
    void EndHold();
    bool uncapped = false;
    // Told each frame's wall-clock work and interval when set (the caller keeps it).
    FrameStats* frameStats = nullptr;

private:
    void Pace(double frameStart);

    Scene& scene_;
    std::unique_ptr<Clock> ownedClock_;
    Clock* clock_;
    std::vector<std::pair<FramePhase, std::function<void()>>> hooks_;
    std::vector<std::function<void()>> posted_;
    bool shutDown_ = false;
    double lastFrameStart_ = -1;
    double held_ = 0;  // clock seconds spent held, left out of frame time
    double holdStart_ = 0;
    int holds_ = 0;
    uint64_t holdSpan_ = 0;  // the hold's span in the profiler's trace
    std::chrono::steady_clock::time_point lastWallStart_{};
};

}  // namespace engine
