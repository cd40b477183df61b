// No content URL taken yet, no action behind the tip's button.

#include "shell/update/HotUpdate.h"
#include "shell/update/UITip.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    HotUpdate::IsSetUrl = false;
    UITip::btnAction = nullptr;
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
