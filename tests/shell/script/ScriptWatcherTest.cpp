// The edit loop's watcher: which files it reports after a burst of changes, editors' own
// temporary files left out. inotify queues an event by the time the call that caused it
// returns, so each burst is read by the next Update and reported by the one after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "shell/script/ScriptWatcher.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

TEST(ScriptWatcherNames, EditorsTemporaryFilesAreKnownByName) {
    struct Case {
        const char* name;
        bool temp;
    } cases[] = {
        {".StartUp.lua.swp", true},
        {"StartUp.lua.swo", true},
        {"StartUp.lua.swx", true},
        {"StartUp.lua~", true},
        {".#StartUp.lua", true},
        {"#StartUp.lua#", true},
        {"4913", true},
        {"5036", true},
        {"hit.json.bak", true},
        {"x.tmp", true},
        {".hidden", true},
        {"", true},
        {"StartUp.lua", false},
        {"hit.json", false},
        {"4914", false},
        {"123", false},
        {"#", false},
        {"panel.prefab", false},
        {"sedAbC123", false},  // sed's name is no editor's: it goes because it is gone
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptWatcher::IsEditorTempFile(c.name), c.temp) << "\"" << c.name << "\"";
}

class ScriptWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        Write(dir / "StartUp.lua", "-- v1");
        watcher = engine::GameObject::Create("w")->AddComponent<ScriptWatcher>();
        watcher->onChange = [this](const std::vector<std::string>& files) {
            reports.push_back(files);
        };
        watcher->Watch({dir.string()});
    }
    void TearDown() override {
        scene.Clear();
        fs::remove_all(dir);
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Update until a report or `frames` frames.
    void Poll(int frames = 4) {
        for (int i = 0; i < frames && reports.empty(); ++i) watcher->Update();
    }
    std::string P(const std::string& rel) const { return (dir / rel).string(); }

    testsupport::LogCapture log;
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player{scene, &clock};
    fs::path dir = fs::temp_directory_path() / ("watcher-test-" + std::to_string(::getpid()));
    ScriptWatcher* watcher = nullptr;
    std::vector<std::vector<std::string>> reports;
};

TEST_F(ScriptWatcherTest, AnEditorsSaveReportsOnlyTheFilesSaved) {
    // Vim: the write probe, the swap file, the backup by rename, then the new file.
    Write(dir / "4913", "");
    fs::remove(dir / "4913");
    Write(dir / ".StartUp.lua.swp", "swap");
    fs::rename(dir / "StartUp.lua", dir / "StartUp.lua~");
    Write(dir / "StartUp.lua", "-- v2");
    // sed -i: a temporary file of a name of its own, renamed over the file.
    Write(dir / "sub" / "sedXy12Z9", "return 2");
    fs::rename(dir / "sub" / "sedXy12Z9", dir / "sub" / "Gen.lua");
    Poll();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::vector<std::string>{P("StartUp.lua"), P("sub/Gen.lua")}));
}

TEST_F(ScriptWatcherTest, TemporaryFilesAloneRestartNothing) {
    Write(dir / ".StartUp.lua.swp", "swap");
    Write(dir / "4913", "");
    fs::remove(dir / "4913");
    Write(dir / "scratch", "made and gone");
    fs::remove(dir / "scratch");
    Poll();
    EXPECT_TRUE(reports.empty()) << reports.front().front();
}

TEST_F(ScriptWatcherTest, AFileThatWasThereAndIsRemovedIsAChange) {
    fs::remove(dir / "StartUp.lua");
    Poll();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::vector<std::string>{P("StartUp.lua")});
}

}  // namespace
