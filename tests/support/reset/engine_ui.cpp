// No pointer, touch or text input pending, a fresh event system, no missing sprite reported.

#include "engine/ui/Input.h"
#include "engine/ui/UISprite.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    engine::Input::Reset();
    engine::UISprite::ForgetReportedNames();
}

testsupport::ResetStep step(testsupport::ResetOrder::Engine, Reset);

}  // namespace
