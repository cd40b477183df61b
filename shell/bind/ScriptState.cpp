// What the scripts made through the bindings and that lives outside their scene objects: the
// panel manager's tables and timed callbacks, tweens, pooled effects and parsed effect files,
// the music source, the game-server link's callbacks and its connection, and the downloads
// the remote-resource component runs for them. A restart of the scripts forgets it all, after
// the old state was disposed and their objects destroyed.

#include "engine/tween/TweenManager.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/EffectData.h"
#include "shell/bind/Bind.h"
#include "shell/net/NetManager.h"
#include "shell/platform/AudioUtil.h"
#include "shell/resources/ResourceManager.h"
#include "shell/ui/UIManager.h"

namespace bind {

void ResetScriptState() {
    if (UIManager* ui = UIManager::Instance()) ui->ForgetScriptState();
    engine::TweenManager::Instance().KillAll(false);
    AnimationManager* anim = AnimationManager::Instance();
    anim->ClearEffectPool();
    anim->cardActionDataCache.clear();
    EffectData::ClearActionListCache();
    AudioUtil::StopMusic();
    AudioUtil::Reset();
    // The old scripts' connection and callbacks; the new ones connect again.
    Game::NetManager* net = Game::NetManager::Instance();
    net->setStateChangeCall(nullptr);
    net->CloseSocket();
    net->Init();
    net->RegisterReceiveMsgHandler(nullptr);
    net->RegisterErrorCode(nullptr);
    if (ResourceManager::Instance) ResourceManager::Instance->StopAllCoroutines();
}

}  // namespace bind
