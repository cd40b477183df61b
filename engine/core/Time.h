#pragma once
// Frame timing as the frame loop publishes it. Seconds; "real" ignores the time scale.

#include <chrono>

namespace engine {

struct Time {
    static inline double time = 0;  // scaled game time at this frame's start
    static inline double unscaledTime = 0;
    static inline double realtimeSinceStartup = 0;  // real time, read live from the clock
    static inline float deltaTime = 0;
    static inline float unscaledDeltaTime = 0;
    static inline float timeScale = 1;
    static inline float fixedDeltaTime = 0.02f;
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline double fixedTime = 0;
    static inline long frameCount = 0;
    static inline bool inFixedTimeStep = false;
    // Seconds of the system's monotonic clock since the process started, read live: real time
    // also when the frame clock is a fixed one (--fast), where realtimeSinceStartup is not.
    static double WallTimeSinceStartup() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart_)
            .count();
    }
    static void Reset() {
        time = unscaledTime = realtimeSinceStartup = fixedTime = 0;
        deltaTime = unscaledDeltaTime = 0;
        timeScale = 1;
        fixedDeltaTime = 0.02f;
        maximumDeltaTime = 1.0f / 3.0f;
        frameCount = 0;
        inFixedTimeStep = false;
    }

private:
    static inline const std::chrono::steady_clock::time_point processStart_ =
        std::chrono::steady_clock::now();
};

}  // namespace engine
