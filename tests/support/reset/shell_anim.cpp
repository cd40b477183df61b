// No atlas look-up hook: effects take their atlases from the built-in resources.

#include "shell/anim/ActionQueue.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::ResetStep step(testsupport::ResetOrder::Shell,
                            [] { ActionQueue::getUIAtlas = nullptr; });

}  // namespace
