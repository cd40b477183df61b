// Switches, settings and constants at their defaults, no start-up failure, no boot hooks.

#include "shell/env/AppConst.h"
#include "shell/env/AppUtil.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/env/StartupStatus.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AppConst::Reset();
    AppConst::webUrlProvider = nullptr;
    AppUtil::unloadUnusedAssets = nullptr;
    AppUtil::luaFullGc = nullptr;
    Settings::Reset();
    GameConfig::Reset();
    StartupStatus::Reset();
    Logger::enable = false;
}

testsupport::ResetStep step(testsupport::ResetOrder::ShellEnv, Reset);

}  // namespace
