#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "shell/assets/ResourceManager.h"

namespace resource_test {

// Quiets the platform log and keeps each line as "<level letter> <text>" in `log`.
inline void CaptureLog(std::vector<std::string>& log) {
    engine::Log::SetQuiet(true);
    engine::Log::SetCapture([&log](engine::LogLevel l, std::string_view t) {
        log.push_back(std::string(1, engine::LevelLetter(l)) + " " + std::string(t));
    });
}

inline void ReleaseLog() {
    engine::Log::SetCapture(nullptr);
    engine::Log::SetQuiet(false);
}

// Makes `scene` current and gives it the boot object, which carries the ResourceManager.
inline ResourceManager* BootResourceManager(engine::Scene& scene, engine::Ref<engine::GameObject>& boot) {
    scene.MakeCurrent();
    boot = engine::GameObject::Create("GameManager");
    return boot->AddComponent<ResourceManager>();
}

}  // namespace resource_test
