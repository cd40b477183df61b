// The network facade without callbacks (a callback of an earlier test may hold its dead locals)
// and the bus without mediators.

#include "shell/net/Facade.h"
#include "shell/net/NetManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    Game::NetManager::Instance()->Reset();
    Facade::Instance().Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
