/*
 * Start launches a coroutine that calls onFinish after playTime seconds, while Update counts its
 * own calls and reports the counts listed in keyFrameArr.
 */
#include "shell/anim/ParticleHelper.h"

#include <algorithm>

#include "engine/task/Task.h"

namespace {

engine::Task FinishAfter(ParticleHelper* self, float seconds) {
    co_await engine::Seconds{seconds};
    if (self->onFinish) self->onFinish(self->gameObject());
}

}  // namespace

void ParticleHelper::Start() {
    particleSystems.clear();
    for (auto* c : gameObject()->GetComponentsInChildren<engine::Component>(true))
        if (std::string_view(c->TypeName()) == "ParticleSystem") particleSystems.emplace_back(c);
    StartCoroutine(FinishAfter(this, playTime), "ParticleHelper");
}

void ParticleHelper::Update() {
    // Raised before the lookup: counting from 0, the first Update tests 1.
    ++keyNum;
    if (std::find(keyFrameArr.begin(), keyFrameArr.end(), keyNum) != keyFrameArr.end() &&
        onKeyFrame)
        onKeyFrame(gameObject());
}
