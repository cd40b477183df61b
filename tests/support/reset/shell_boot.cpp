// The boot's objects released, newest first, as a launch takes them down; no FPS label hook.

#include "shell/boot/GameStart.h"
#include "shell/boot/ShowFPS.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    GameStart::ReleaseServices();
    ShowFPS::drawLabel = nullptr;
}

testsupport::ResetStep step(testsupport::ResetOrder::Boot, Reset);

}  // namespace
