#pragma once
// The engine core's static state as a fresh process has it: platform, frame-rate cap, quit
// request, focus, screen and clock. The three folders are left to ShellState (or the test).

#include "engine/core/Application.h"
#include "engine/core/Time.h"

namespace testsupport {

inline void ResetEngineState() {
    using engine::Application;
    Application::platform = engine::RuntimePlatform::LinuxPlayer;
    Application::version = "1.0.0";
    Application::targetFrameRate = -1;
    Application::isFocused = true;
    Application::quitRequested = false;
    engine::Screen::width = 720;
    engine::Screen::height = 1280;
    engine::Screen::sleepTimeout = engine::Screen::SystemSetting;
    engine::Time::Reset();
}

}  // namespace testsupport
