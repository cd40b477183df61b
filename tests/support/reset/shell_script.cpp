// No shell bindings hooks (the launcher sets them), no watched edit loop.

#include "shell/script/LuaManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    LuaManager::bindShell = nullptr;
    LuaManager::resetShell = nullptr;
    LuaManager::watch = false;
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
