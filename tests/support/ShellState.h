#pragma once
// One reset of the engine's and the shell's static state for tests, and a scratch folder with
// the three folders of a launch. Link shell_boot: the boot's own teardown releases its objects.
//
//   testsupport::ShellState state;   // fresh statics; folders under state.root
//   ... state.persistent / "Android" ...
//
// The destructor resets the statics again (after the test cleared its scene) and removes the
// folder.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/native/DeviceIdentity.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/boot/GameStart.h"
#include "shell/env/AppConst.h"
#include "shell/env/FileUtils.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Settings.h"
#include "shell/env/StartupStatus.h"
#include "shell/env/Wiring.h"
#include "shell/platform/Extension.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UITip.h"
#include "tests/support/EngineState.h"

namespace testsupport {

// The static state a launch starts from: the boot's objects released, switches, settings and
// constants at their defaults, no cached resources.
inline void ResetShellState() {
    GameStart::ReleaseServices();
    engine::Resources::UnloadAll();
    ResetEngineState();
    engine::native::DeviceIdentity::Reset();
    AppConst::Reset();
    Settings::Reset();
    GameConfig::Reset();
    ResourceManager::ApplySettings();  // the remote-resource settings' defaults
    Extension::AGENT_CODE = Extension::QX;
    StartupStatus::Reset();
    Logger::enable = false;
    AssetbundleManager::streamingAssetMode = true;
    AssetbundleManager::persistentMode = false;
    HotUpdate::IsSetUrl = false;
    Wiring::Clear();
}

class ShellState {
public:
    // The scratch folder is "shell-test-<pid>-<name>-<n>", n counting the states of the process.
    explicit ShellState(const std::string& name = "state") {
        ResetShellState();
        root = std::filesystem::temp_directory_path() /
               ("shell-test-" + std::to_string(::getpid()) + "-" + name + "-" +
                std::to_string(counter_++));
        std::filesystem::remove_all(root);
        packaged = root / "packaged";
        persistent = root / "persistent";
        data = root / "data";
        for (auto& d : {packaged, persistent, data}) std::filesystem::create_directories(d);
        engine::Application::streamingAssetsPath = packaged.string();
        engine::Application::persistentDataPath = persistent.string();
        engine::Application::dataPath = data.string();
        LuaConst::InitPaths();
        FileUtils::ResetPath();
    }
    ~ShellState() {
        ResetShellState();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    ShellState(const ShellState&) = delete;
    ShellState& operator=(const ShellState&) = delete;

    std::filesystem::path root, packaged, persistent, data;

private:
    static inline int counter_ = 0;
};

}  // namespace testsupport
