#pragma once
// Timing of particle-effect templates: reports key frames at the engine-frame counts listed in
// `keyFrameArr` and finishes `playTime` seconds of game time after it starts. The toolkit has no
// particle systems, so `particleSystems` collects none; the timing and callbacks work alone.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

class ParticleHelper : public engine::Component {
public:
    const char* TypeName() const override { return "ParticleHelper"; }

    std::vector<engine::Ref<engine::Component>> particleSystems;
    float playTime = 2;
    int keyNum = 0;
    std::vector<int> keyFrameArr;
    std::function<void(engine::GameObject*)> onKeyFrame;
    std::function<void(engine::GameObject*)> onFinish;

    float PlayTime() const { return playTime; }
    void setPlayTime(float t) { playTime = t; }

    void Start() override;
    void Update() override;
};
