// Switches, settings and constants at their defaults, no start-up failure, every hook of the
// wiring table empty.

#include "shell/env/AppConst.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/env/StartupStatus.h"
#include "shell/env/Wiring.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AppConst::Reset();
    Wiring::Clear();
    Settings::Reset();
    GameConfig::Reset();
    StartupStatus::Reset();
    Logger::enable = false;
}

testsupport::ResetStep step(testsupport::ResetOrder::ShellEnv, Reset);

}  // namespace
