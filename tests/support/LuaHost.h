#pragma once
// A scene with a running LuaManager in loose-file mode: the scripts of `startup` become the
// StartUp module, main() runs, and every shell class is bound. The statics and folders are
// ShellState's; link shell_bind.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/State.h"
#include "shell/bind/Bind.h"
#include "shell/env/AppConst.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Wiring.h"
#include "shell/script/LuaManager.h"
#include "tests/support/ShellState.h"

namespace testsupport {

class LuaHost {
public:
    explicit LuaHost(const std::string& startup, const std::string& tag = "luahost") : shell_(tag) {
        AppConst::LuaBundleMode = false;
        Wiring::Get().bindShell = bind::BindAll;
        std::filesystem::create_directories(LuaConst::luaResDir);
        std::ofstream(LuaConst::luaResDir + "/StartUp.lua") << startup;
        boot_ = engine::GameObject::Create("GameManager");
        boot_->AddComponent<LuaManager>();
        player.RunFrame();  // Start: the state is created and main() runs
    }
    ~LuaHost() { scene.Clear(); }
    lua_State* L() const { return LuaManager::Instance ? LuaManager::Instance->Lua() : nullptr; }
    lua::State* state() const { return L() ? lua::State::From(L()) : nullptr; }
    void Run(const std::string& code) { state()->DoString(code); }

private:
    ShellState shell_;  // first in, last out: the statics outlive the scene

public:
    engine::Scene scene;
    engine::FixedClock clock{1.0 / 60.0};
    engine::Player player{scene, &clock};

private:
    engine::Ref<engine::GameObject> boot_;
};

}  // namespace testsupport
