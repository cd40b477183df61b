// No pointer, touch or text input pending, a fresh event system.

#include "engine/ui/Input.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::ResetStep step(testsupport::ResetOrder::Engine, [] { engine::Input::Reset(); });

}  // namespace
