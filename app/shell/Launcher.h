#pragma once
// One launch of the client. Tests drive it in-process through the hooks.

#include <functional>

#include "app/shell/Options.h"

namespace engine {
class Player;
}

struct LaunchHooks {
    std::function<void(engine::Player&)> onStart;  // after the start scene exists
    std::function<void(engine::Player&)> onFrame;  // at the end of every frame
};

// Returns the process exit status.
int RunShell(const ShellOptions& options, const LaunchHooks& hooks);
