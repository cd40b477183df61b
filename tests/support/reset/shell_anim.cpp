// No pooled effects, cached action lists, warnings given or plays counted.

#include "shell/anim/ActionPlayer.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/EffectData.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AnimationManager::Instance()->Reset();
    ActionPlayer::ForgetReportedSprites();
    ActionQueue::ForgetReportedAtlases();
    EffectData::ClearActionListCache();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
