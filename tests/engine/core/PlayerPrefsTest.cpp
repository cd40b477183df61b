#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/PlayerPrefs.h"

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

}  // namespace
