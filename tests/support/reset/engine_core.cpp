// The engine core's switches, clock and profiler as a fresh process has them. The three
// folders are left to ShellState (or the test).

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Time.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    using engine::Application;
    Application::platform = engine::RuntimePlatform::LinuxPlayer;
    Application::version = "1.0.0";
    Application::targetFrameRate = -1;
    Application::isFocused = true;
    Application::isPaused = false;
    Application::internetReachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    Application::quitRequested = false;
    engine::Screen::width = 720;
    engine::Screen::height = 1280;
    engine::Screen::dpi = 160;
    engine::Screen::sleepTimeout = engine::Screen::SystemSetting;
    engine::Time::Reset();
    engine::profile::Reset();
    engine::Log::ResetDomains();  // every domain at info, no domain shown
}

testsupport::ResetStep step(testsupport::ResetOrder::EngineCore, Reset);

}  // namespace
