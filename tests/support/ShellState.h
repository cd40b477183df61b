#pragma once
// A scratch folder with the three folders of a launch, around one reset of the process-wide
// state (tests/support/ProcessState.h: the boot's objects, the shell's and the engine's statics,
// caches and hooks). The test main resets before and after every test as well; benchmarks and
// tests that make several launches in one test use this.
//
//   testsupport::ShellState state;   // fresh statics; folders under state.root
//   ... state.persistent / "Android" ...
//
// The destructor resets the statics again (after the test cleared its scene) and removes the
// folder.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Application.h"
#include "shell/env/FileUtils.h"
#include "shell/env/LuaConst.h"
#include "tests/support/ProcessState.h"

namespace testsupport {

// The static state a launch starts from: the boot's objects released, switches, settings and
// constants at their defaults, no cached resources, no callbacks or hooks.
inline void ResetShellState() { ResetProcessState(); }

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
