/*
 * Lets a test play a whole update run against local folders instead of a server. A test writes the
 * two sides with Serve and LocalState, then Launch steps the controller frame by frame, and the
 * outcome is read from callbacks, frames, events, the log and the folders. The statics are reset
 * before and after each test, so settings a test changes belong after SetUp.
 */
#pragma once
// A headless start-up: packaged, persistent and content folders, the progress panel, a boot
// object with the controller, a fixed clock, captured log lines and tracking events; the
// statics as testsupport::ResetShellState leaves them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/io/Md5.h"
#include "engine/native/RecordingActivity.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UITexture.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/Settings.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"
#include "tests/engine/io/TestServers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Paths.h"
#include "tests/support/ShellState.h"

namespace fs = std::filesystem;

// The two overrides let the list disagree with the data, for a wrong size or digest. A size of 0
// is taken as given; only a negative one is computed.
struct ContentFile {
    std::string name;
    std::string data;
    int sizeKiB = -1;      // -1: from the data
    std::string md5 = "";  // empty: the data's digest
};

class UpdateFixture : public ::testing::Test {
public:
    void SetUp() override {
        testsupport::ResetShellState();
        engine::Application::streamingAssetsPath = packaged.str();
        engine::Application::persistentDataPath = persistent.str();
        engine::Application::dataPath = testsupport::BinDir();  // the built-in Resources
        HotUpdate::urlRoot = "file://" + content.str();
        HotUpdate::IsSetUrl = false;
        activity = std::make_shared<engine::native::RecordingActivity>();
        activity->onCall = [this](const engine::native::RecordingActivity::Call& c) {
            // Only tracking calls whose second and last arguments are empty count, and just the
            // first argument is kept; other calls never reach events.
            if (c.method == "TrackEvent" && c.args.size() == 5 && c.args[1].empty() &&
                c.args[4].empty())
                events.push_back(c.args[0]);
        };
        previousActivity = engine::native::Activity::SetBackend(activity);
    }
    void TearDown() override {
        // The scene goes first, while the recording backend and the test's statics are still in
        // place for objects being destroyed.
        scene.Clear();
        engine::native::Activity::SetBackend(previousActivity);
        testsupport::ResetShellState();
    }

    std::string ServerDir() const { return content.str() + "/Res/Android"; }
    std::string LocalDir() const { return persistent.str() + "/Android"; }

    static std::string ListText(const std::vector<ContentFile>& files) {
        std::string list;
        for (auto& f : files) {
            // Rounds up to whole KiB: 1 and 1024 bytes give 1, 1025 gives 2, and empty data gives
            // 0.
            int kib = f.sizeKiB >= 0 ? f.sizeKiB : static_cast<int>((f.data.size() + 1023) / 1024);
            std::string md5 = f.md5.empty() ? engine::io::Md5Hex(f.data) : f.md5;
            list += f.name + "\t" + std::to_string(kib) + "\t" + md5 + "\r\n";
        }
        return list;
    }
    // The server's version, list and files.
    void Serve(const std::string& version, const std::vector<ContentFile>& files) {
        testsupport::WriteFile(ServerDir() + "/version.txt", version);
        testsupport::WriteFile(ServerDir() + "/fileList.txt", ListText(files));
        // A name with ".." stays in the list but is not written, as its path could lead out of
        // ServerDir.
        for (auto& f : files)
            if (f.name.find("..") == std::string::npos)
                testsupport::WriteFile(ServerDir() + "/" + f.name, f.data);
    }
    void LocalState(const std::string& version, const std::vector<ContentFile>& files) {
        testsupport::WriteFile(persistent.path / "init.txt", "init");
        // An empty version leaves version.txt out, while the list and init.txt are still written.
        if (!version.empty()) testsupport::WriteFile(LocalDir() + "/version.txt", version);
        testsupport::WriteFile(LocalDir() + "/fileList.txt", ListText(files));
        for (auto& f : files) testsupport::WriteFile(LocalDir() + "/" + f.name, f.data);
    }

    // Boots the panel and the controller, then runs frames until the callback, a tip, or the
    // frame budget.
    void Launch(int maxFrames = 400) {
        UIProgressPanel::Show();
        boot = engine::GameObject::Create("GameManager");
        hot = boot->AddComponent<HotUpdate>();
        hot->CheckHotUpdate([this] { ++callbacks; });
        // Running out of frames is no failure here, so the test must check callbacks itself. As
        // callbacks is not cleared, a second Launch in one test runs no frame unless it is set
        // back to 0.
        for (frames = 0; frames < maxFrames && callbacks == 0 && !UITip::Ins(); ++frames) {
            player.RunFrame();
            // Network content: give the download worker time between the fixed-clock frames.
            if (waitMs > 0)
                engine::MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(waitMs));
        }
    }
    bool Logged(const std::string& text) const { return log.Logged(text); }
    // Needs a shown panel: between destroying one and the next Show there is nothing to
    // dereference.
    UIProgressPanel& panel() { return *UIProgressPanel::Ins(); }

    // Declared first and so destroyed last: the folders outlast the scene and the log capture.
    testsupport::TempDir packaged, persistent, content;
    engine::Scene scene;
    engine::FixedClock clock;
    // Must stay below scene and clock, which its initializer uses.
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> boot;
    HotUpdate* hot = nullptr;
    int callbacks = 0;
    int frames = 0;
    // Real milliseconds, unlike the fixed clock; 0 skips the wait.
    int waitMs = 0;
    std::vector<std::string> events;
    testsupport::LogCapture log;
    std::shared_ptr<engine::native::RecordingActivity> activity;
    std::shared_ptr<engine::native::ActivityBackend> previousActivity;
};
