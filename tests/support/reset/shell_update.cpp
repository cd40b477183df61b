// No content URL taken yet.

#include "shell/update/HotUpdate.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() { HotUpdate::IsSetUrl = false; }

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
