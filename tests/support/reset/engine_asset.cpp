// No cached resources; only the built-in component types (a test registers what it loads).

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    engine::Resources::UnloadAll();
    engine::ComponentRegistry::Get().Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Engine, Reset);

}  // namespace
