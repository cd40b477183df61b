#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/Log.h"
#include "shell/env/ContentLimits.h"
#include "shell/env/Settings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Paths.h"

namespace fs = std::filesystem;

namespace {

// The stream is closed at the end of its statement, so the loader sees the complete text.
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
    // The file is optional: a missing one counts as success and leaves the defaults in place.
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
    // The unknown key is on the seventh line of the text above, counting the table headers.
    EXPECT_NE(Settings::Warnings()[0].find("ok.toml:7"), std::string::npos);

    EXPECT_TRUE(Settings::Assign("game.port=7002", err));
    EXPECT_EQ(Settings::GetInt("game.port"), 7002);
    // Stricter than the file: an unknown key is an error here, not a warning. Text without an
    // equals sign fails too.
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
    // The second is refused before toml++ reads it: that library's character tables end in an
    // unreachable branch for such a character outside a string.
    const std::string texts[] = {"[game]\nhost = \"a\"\nport = = 3\n",
                                 "[game]\nhost = \"\xC3\xA9\"\nport = 3\xC3\xA9\n"};
    for (const std::string& text : texts) {
        Settings::Reset();
        std::string file = Write("bad.toml", text);
        std::string err;
        EXPECT_FALSE(Settings::LoadFile(file, err));
        EXPECT_NE(err.find(file + ":3: "), std::string::npos) << err;
    }
}

TEST(SettingsTest, SecretsAreMaskedInTheDescription) {
    Settings::Reset();
    Settings::Set("chat.group_key", "s3cr3t-value");
    EXPECT_TRUE(Settings::IsSecret("chat.group_key"));
    std::string d = Settings::Describe();
    // The value may not occur anywhere in the description, yet the key stays listed with a
    // placeholder.
    EXPECT_EQ(d.find("s3cr3t-value"), std::string::npos);
    EXPECT_NE(d.find("chat.group_key=(secret)"), std::string::npos);
}

// Every download, not only the update's (scripts' WWW, in debug mode too), takes its time-outs
// and low-speed limit from the settings once they are applied; a value that is not positive
// keeps the default rather than waiting for ever.
TEST(SettingsTest, DownloadDefaultsComeFromTheSettings) {
    Settings::Reset();
    const engine::Download::Options before = engine::Download::DefaultOptions();
    Settings::Set("download.low_speed_limit", "50");
    Settings::Set("download.low_speed_time", "7");
    Settings::Set("download.deadline", "0");
    Settings::Set("download.stall_timeout", "3.5");
    ApplyContentLimits();
    engine::Download::Options o = engine::Download::DefaultOptions();
    engine::Download::SetDefaultOptions(before);
    Settings::Reset();
    EXPECT_EQ(o.lowSpeedLimit, 50);
    EXPECT_EQ(o.lowSpeedTime, 7);
    EXPECT_EQ(o.deadline, 1800);
    EXPECT_EQ(o.stallTimeout, 3.5);
    EXPECT_EQ(o.connectTimeout, 10);
    EXPECT_EQ(o.maxBytes, 0u);
}

// A download setting that is not positive is named in a warning with the default it falls
// back to, as the content limits are; the good ones stay quiet.
TEST(SettingsTest, ADownloadSettingThatIsNotPositiveIsNamed) {
    Settings::Reset();
    Settings::Set("download.deadline", "0");
    Settings::Set("download.low_speed_time", "-2");
    Settings::Set("download.stall_timeout", "3.5");
    testsupport::LogCapture log;
    engine::Download::Options o = DownloadLimits();
    Settings::Reset();
    EXPECT_EQ(o.deadline, 1800);
    EXPECT_EQ(o.lowSpeedTime, 30);
    EXPECT_EQ(o.stallTimeout, 3.5);
    EXPECT_TRUE(log.Logged(engine::LogLevel::Warning,
                           "settings: download.deadline must be a positive number; using 1800"));
    EXPECT_TRUE(
        log.Logged(engine::LogLevel::Warning,
                   "settings: download.low_speed_time must be a positive number; using 30"));
    EXPECT_EQ(log.Count("download."), 2u);
}

// docs/settings.example.toml lists every key with its default, commented out: uncommented, it
// loads without a warning and gives every key its default value.
TEST(SettingsTest, TheExampleFileListsEveryKeyWithItsDefault) {
    std::ifstream in(testsupport::SourceDir() + "/docs/settings.example.toml");
    ASSERT_TRUE(in) << "docs/settings.example.toml";
    std::string uncommented, line, section;
    std::set<std::string> listed;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.front() == '[') section = line.substr(1, line.find(']') - 1);
        // "# key = value" is a setting; other comment lines describe it.
        size_t eq = line.find(" = ");
        bool setting = line.rfind("# ", 0) == 0 && eq != std::string::npos &&
                       line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_", 2) == eq;
        if (setting) {
            listed.insert(section + "." + line.substr(2, eq - 2));
            uncommented += line.substr(2) + "\n";
        } else if (line.rfind('#', 0) != 0) {
            uncommented += line + "\n";
        }
    }
    std::set<std::string> keys;
    for (const Settings::Key& k : Settings::Keys()) keys.insert(k.name);
    EXPECT_EQ(listed, keys);
    Settings::Reset();
    std::string err;
    ASSERT_TRUE(Settings::LoadFile(Write("example.toml", uncommented), err)) << err;
    EXPECT_TRUE(Settings::Warnings().empty()) << ::testing::PrintToString(Settings::Warnings());
    for (const Settings::Key& k : Settings::Keys())
        EXPECT_EQ(Settings::GetString(k.name), k.defaultValue) << k.name;  // the file's value
    Settings::Reset();
}

}  // namespace
