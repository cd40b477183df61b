#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path TempDir() {
    auto d = fs::temp_directory_path() / ("prefs-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

TEST(PlayerPrefsTest, ValuesSurviveReopenWithTheirTypes) {
    auto file = (TempDir() / "prefs.json").string();
    fs::remove(file);
    PlayerPrefs::Open(file);
    PlayerPrefs::SetInt("isPlaySound", 2);
    PlayerPrefs::SetFloat("volume", 2.0f);
    PlayerPrefs::SetString("name", "\xE5\x88\x98\xE5\xA4\x87 \"q\"");
    ASSERT_TRUE(PlayerPrefs::Save());
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    PlayerPrefs::Open(file);
    EXPECT_EQ(PlayerPrefs::GetInt("isPlaySound"), 2);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 2.0f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "\xE5\x88\x98\xE5\xA4\x87 \"q\"");
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);  // a float is not an int
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    PlayerPrefs::DeleteKey("name");
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

TEST(PlayerPrefsTest, CorruptFileStartsEmpty) {
    auto file = (TempDir() / "bad.json").string();
    std::ofstream(file) << "{not json";
    PlayerPrefs::Open(file);
    EXPECT_FALSE(PlayerPrefs::HasKey("x"));
    PlayerPrefs::SetInt("x", 1);
    EXPECT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Open(file);
    EXPECT_EQ(PlayerPrefs::GetInt("x"), 1);
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A run writes the file only when it holds something else than the file: a quit that changed
// nothing leaves it byte for byte; a file the run could not keep whole is rewritten as kept.
TEST(PlayerPrefsTest, AQuitWritesOnlyWhatDiffersFromTheFile) {
    struct Case {
        const char* name;
        const char* stored;
        bool set;              // the run sets a value before it quits
        const char* expected;  // the file after the quit
    } cases[] = {
        {"unchanged", "{ \"a\" : 1 }\n", false, "{ \"a\" : 1 }\n"},
        {"changed", "{ \"a\" : 1 }\n", true, "{\"a\":2}"},
        {"entry of another kind", "{\"a\":1,\"list\":[1]}", false, "{\"a\":1}"},
        {"corrupt", "{not json", false, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = (TempDir() / "quit.json").string();
        std::ofstream(file, std::ios::binary) << c.stored;
        PlayerPrefs::Open(file);
        {
            Scene scene;
            FixedClock clock;
            Player player(scene, &clock);
            if (c.set) PlayerPrefs::SetInt("a", 2);
            player.Shutdown();
        }
        EXPECT_EQ(ReadAll(file), c.expected);
    }
    // Without a file, a run that sets nothing creates none.
    auto none = (TempDir() / "none.json").string();
    fs::remove(none);
    PlayerPrefs::Open(none);
    {
        Scene scene;
        FixedClock clock;
        Player player(scene, &clock);
        player.Shutdown();
    }
    EXPECT_FALSE(fs::exists(none));
}

}  // namespace
