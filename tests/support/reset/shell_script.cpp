// No watched edit loop.

#include "shell/script/LuaManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() { LuaManager::watch = false; }

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
