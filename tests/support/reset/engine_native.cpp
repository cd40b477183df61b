// The device identity is read again from the persistent folder.

#include "engine/native/DeviceIdentity.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::ResetStep step(testsupport::ResetOrder::Engine,
                            [] { engine::native::DeviceIdentity::Reset(); });

}  // namespace
