// The boot's objects released, newest first, as a launch takes them down.

#include "shell/boot/GameStart.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() { GameStart::ReleaseServices(); }

testsupport::ResetStep step(testsupport::ResetOrder::Boot, Reset);

}  // namespace
