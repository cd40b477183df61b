#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "shell/env/Settings.h"

namespace fs = std::filesystem;

namespace {

std::string Write(const std::string& name, const std::string& text) {
    auto d = fs::temp_directory_path() / ("settings-" + std::to_string(::getpid()));
    fs::create_directories(d);
    auto p = d / name;
    std::ofstream(p) << text;
    return p.string();
}

TEST(SettingsTest, MissingFileMeansDefaults) {
    Settings::Reset();
    std::string err;
    EXPECT_TRUE(Settings::LoadFile("/no/such/settings.toml", err));
    EXPECT_EQ(Settings::GetString("game.host"), "127.0.0.1");
    EXPECT_EQ(Settings::GetInt("game.port"), 8888);
}

TEST(SettingsTest, TablesCommandLineAndUnknownKeys) {
    Settings::Reset();
    std::string file = Write("ok.toml",
                             "[game]\nhost = \"10.0.0.2\"\nport = 7001\n"
                             "[download]\nstall_timeout = 2.5\n[bogus]\nkey = 1\n");
    std::string err;
    ASSERT_TRUE(Settings::LoadFile(file, err)) << err;
    EXPECT_EQ(Settings::GetString("game.host"), "10.0.0.2");
    EXPECT_EQ(Settings::GetInt("game.port"), 7001);
    EXPECT_DOUBLE_EQ(Settings::GetDouble("download.stall_timeout"), 2.5);
    ASSERT_EQ(Settings::Warnings().size(), 1u);
    EXPECT_NE(Settings::Warnings()[0].find("unknown setting bogus.key"), std::string::npos);
    EXPECT_NE(Settings::Warnings()[0].find("ok.toml:7"), std::string::npos);

    EXPECT_TRUE(Settings::Assign("game.port=7002", err));
    EXPECT_EQ(Settings::GetInt("game.port"), 7002);
    EXPECT_FALSE(Settings::Assign("nope=1", err));
    EXPECT_NE(err.find("unknown setting nope"), std::string::npos);
    EXPECT_FALSE(Settings::Assign("novalue", err));
}

// A mistyped --set names what it can of the key and never echoes a value: not after a
// separator that was meant as "=", not glued to a secret key's name, not after an unknown key of
// a section that holds a secret, and not a word that may be a value alone.
TEST(SettingsTest, MistypedAssignmentsNeverEchoAValue) {
    struct Case {
        const char* arg;
        const char* names;  // expected in the error
    } cases[] = {
        {"chat.group_key:TOPSECRET", "\"chat.group_key...\" without \"=\""},
        {"chat.group_keyTOPSECRET", "\"chat.group_key...\" without \"=\""},
        {"chat.group_key TOPSECRET", "\"chat.group_key...\" without \"=\""},
        {"chat.group_key:TOP=SECRET", "unknown setting chat.group_key..."},
        {"chat.groupkeyTOPSECRET=1", "unknown setting chat... (the keys there: chat.group_key)"},
        {"chat.group-key=TOPSECRET", "unknown setting chat... (the keys there: chat.group_key)"},
        {"image.scramble_mask->TOPSECRET", "\"image.scramble_mask...\" without \"=\""},
        {"TOPSECRET", "a key is section.name"},
        {"=TOPSECRET", "a key is section.name"},
        {"game.host:TOPSECRET", "\"game.host...\" without \"=\""},
        {"game.hots:TOPSECRET=1", "unknown setting game.hots..."},
        {"game.hots=TOPSECRET", "unknown setting game.hots"},
    };
    for (const Case& c : cases) {
        Settings::Reset();
        std::string err;
        EXPECT_FALSE(Settings::Assign(c.arg, err)) << c.arg;
        EXPECT_EQ(err.find("TOP"), std::string::npos) << c.arg << ": " << err;
        EXPECT_NE(err.find(c.names), std::string::npos) << c.arg << ": " << err;
        EXPECT_EQ(Settings::GetString("chat.group_key"), "") << c.arg;
    }
}

TEST(SettingsTest, MalformedFileNamesFileAndLine) {
    Settings::Reset();
    std::string file = Write("bad.toml", "[game]\nhost = \"a\"\nport = = 3\n");
    std::string err;
    EXPECT_FALSE(Settings::LoadFile(file, err));
    EXPECT_NE(err.find(file + ":3"), std::string::npos) << err;
}

TEST(SettingsTest, SecretsAreMaskedInTheDescription) {
    Settings::Reset();
    Settings::Set("chat.group_key", "s3cr3t-value");
    EXPECT_TRUE(Settings::IsSecret("chat.group_key"));
    std::string d = Settings::Describe();
    EXPECT_EQ(d.find("s3cr3t-value"), std::string::npos);
    EXPECT_NE(d.find("chat.group_key=(secret)"), std::string::npos);
}

}  // namespace
