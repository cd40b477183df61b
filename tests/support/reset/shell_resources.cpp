// The remote-resource settings' defaults (after the settings' own reset).

#include "shell/resources/ResourceManager.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::ResetStep step(testsupport::ResetOrder::Shell,
                            [] { ResourceManager::ApplySettings(); });

}  // namespace
