// No running tweens, the manager's switches at their defaults, shakes from their first seed.

#include "engine/tween/ShakeTweener.h"
#include "engine/tween/TweenManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    auto& tweens = engine::TweenManager::Instance();
    tweens.Clear();
    tweens.timeScale = 1;
    tweens.autoDrive = true;
    engine::ShakeTweener::nextSeed = 1;
}

testsupport::ResetStep step(testsupport::ResetOrder::Engine, Reset);

}  // namespace
