// No pooled effects or cached action lists, no atlas look-up hook (effects take their atlases
// from the built-in resources).

#include "shell/anim/ActionQueue.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/EffectData.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AnimationManager* anim = AnimationManager::Instance();
    anim->ClearEffectPool();
    anim->cardActionDataCache.clear();
    EffectData::ClearActionListCache();
    ActionQueue::getUIAtlas = nullptr;
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace
