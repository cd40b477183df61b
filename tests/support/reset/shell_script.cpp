// No shell bindings hook (the launcher sets it), no watched edit loop.

#include "shell/script/LuaManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    LuaManager::bindShell = nullptr;
    LuaManager::watch = false;
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
