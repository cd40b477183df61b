// The log's domains and its checked formats: what a setting lets through, how a line reads with
// and without its domain, and what a format makes of its arguments.

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine/io/TestFiles.h"

using engine::Log;
using engine::LogChannel;
using engine::LogDomain;
using engine::LogLevel;

namespace {

// Only the argument types a "{}" may stand for compile.
template <typename T>
concept Loggable = requires(const LogChannel& c, const T& v) {
    // The concept turns false only if Info's own declaration refuses the type. An error inside its
    // body would stop the build instead, so the refusals asserted below rely on a constraint in
    // the signature.
    c.Info("x {}", v);
};
static_assert(Loggable<int> && Loggable<size_t> && Loggable<int64_t> && Loggable<std::string> &&
              Loggable<std::string_view> && Loggable<const char*>);
// These would all convert to a number without a word, for instance true to 1 and 'a' to its
// character code, so the log has to turn them away by exact type.
static_assert(!Loggable<double> && !Loggable<float> && !Loggable<bool> && !Loggable<char>);

// Captures the log's text in lines for the length of one test. The log's domains, sink and file
// are shared by the whole process, so they are put back afterwards.
class LogTest : public ::testing::Test {
public:
    void SetUp() override {
        // Clears any setting made before, so a test starts with the default, under which even
        // Net's info lines are let through.
        Log::ResetDomains();
        previous = Log::SetCapture([this](LogLevel level, std::string_view text) {
            lines.push_back(std::string(1, engine::LevelLetter(level)) + " " + std::string(text));
        });
    }
    void TearDown() override {
        // The capture holds this fixture's address, so it must be gone before the fixture is
        // destroyed; a later log line would otherwise write into a dead vector.
        Log::SetCapture(previous);
        Log::ResetDomains();
        (void)Log::SetFile("");
    }
    std::vector<std::string> lines;
    Log::Sink previous;
};

TEST_F(LogTest, FormatsPutEachArgumentInItsPlace) {
    constexpr LogChannel log{LogDomain::Update};
    std::string name = "a.pakka3d";
    log.Info("remoteversion :{} local version : {}", std::string("10001"), "10000");
    log.Warning("{} of {} files ({} KiB)", 3, size_t{7}, int64_t{-12});
    log.Error("{}", name);
    // A doubled brace stands for one brace. "{{{}}}" is thus an opening brace, a placeholder and a
    // closing brace, giving "{1}". The last argument's own "{}" is text and is not filled in
    // again.
    log.Info("{{}} stays, {{{}}} holds {}", 1, std::string("{}"));
    // Both ends of the 64-bit range, signed and unsigned. Adding 0 promotes the unsigned char to
    // int, so it is written as a number.
    log.Info("limits {} {} {}", LLONG_MIN, ULLONG_MAX, static_cast<unsigned char>(0) + 0);
    log.Info("no placeholder {braces} without arguments");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "I remoteversion :10001 local version : 10000",
                         "W 3 of 7 files (-12 KiB)",
                         "E a.pakka3d",
                         "I {} stays, {1} holds {}",
                         "I limits -9223372036854775808 18446744073709551615 0",
                         "I no placeholder {braces} without arguments",
                     }));
}

TEST_F(LogTest, DomainsAndLevelsFollowTheSetting) {
    struct Case {
        const char* setting;
        LogDomain domain;
        LogLevel level;
        bool written;
    };
    // Entries apply from left to right, and a name without a level lets everything through.
    // "*=warning,update" first puts all domains at warning, then opens update alone, so Assets
    // loses its info lines while Update keeps them. A domain that is not named still writes
    // errors; only "off" silences those. Spaces around names, commas and "=" do not count.
    const Case cases[] = {
        {"*", LogDomain::Net, LogLevel::Info, true},
        {"", LogDomain::Net, LogLevel::Info, false},  // nothing named: errors only
        {"", LogDomain::Net, LogLevel::Error, true},
        {"update", LogDomain::Update, LogLevel::Info, true},
        {"update", LogDomain::Net, LogLevel::Warning, false},
        {"update", LogDomain::Net, LogLevel::Error, true},
        {"*=warning,update", LogDomain::Update, LogLevel::Info, true},
        {"*=warning,update", LogDomain::Assets, LogLevel::Info, false},
        {"*=warning,update", LogDomain::Assets, LogLevel::Warning, true},
        {"*,net=off", LogDomain::Net, LogLevel::Error, false},
        {"*,net=off", LogDomain::Lua, LogLevel::Info, true},
        {"net=off,*", LogDomain::Net, LogLevel::Info, true},  // in order: the later wins
        {" ui = error , anim ", LogDomain::Ui, LogLevel::Warning, false},
        {" ui = error , anim ", LogDomain::Anim, LogLevel::Info, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        lines.clear();
        std::string error;
        ASSERT_TRUE(Log::Configure(c.setting, error)) << error;
        const LogChannel log{c.domain};
        log.Write(c.level, "line");
        // The printf-style calls follow the same setting.
        if (c.level == LogLevel::Info) log.Infof("%s", "line");
        else if (c.level == LogLevel::Warning) log.Warningf("%s", "line");
        else log.Errorf("%s", "line");
        // Two lines, one from Write and one from the printf-style call; a setting that reached
        // only one of them would give 1.
        EXPECT_EQ(lines.size(), c.written ? 2u : 0u);
        // Skips the level letter and the space that the capture put in front.
        for (auto& l : lines) EXPECT_EQ(l.substr(2), "line");
        EXPECT_EQ(Log::Enabled(c.domain, c.level), c.written);
        // The next case must start from the default and not from this case's setting.
        Log::ResetDomains();
    }
}

TEST_F(LogTest, BadSettingsChangeNothing) {
    struct Case {
        const char* setting;
        const char* error;
    };
    // The last case begins with a valid entry, which must not take effect once a later entry is
    // refused.
    const Case cases[] = {
        {"network",
         "unknown log domain \"network\" (domains: core, boot, update, assets, lua, "
         "net, ui, anim, audio, platform, render, io)"},
        {"net=loud", "log level \"loud\" is not info, warning, error or off"},
        {"update,=info", "unknown log domain \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string error;
        EXPECT_FALSE(Log::Configure(c.setting, error));
        // Searching at position 0 alone makes this a prefix test, so the message may go on after
        // the expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // Had the "update" of the last case been kept, Net would now be down to errors and this
        // would be false.
        EXPECT_TRUE(Log::Enabled(LogDomain::Net, LogLevel::Info));
    }
}

// The written line is "HH:MM:SS.mmm L text", with the domain after the level only when asked;
// what a capture receives is the text alone either way.
TEST_F(LogTest, TheDomainIsShownOnlyWhenSwitchedOn) {
    testsupport::TempDir dir;
    const std::string file = (dir.path / "log.txt").string();
    ASSERT_TRUE(Log::SetFile(file));
    // Quiet does not hold lines back from the file or the capture: both are expected to have all
    // three below.
    Log::SetQuiet(true);
    constexpr LogChannel net{LogDomain::Net};
    net.Warning("plain");
    Log::SetShowDomain(true);
    net.Warning("with its domain");
    Log::Info("core too");
    Log::SetQuiet(false);
    ASSERT_TRUE(Log::SetFile(""));
    std::string text = testsupport::ReadFile(file);
    // The adjacent raw strings join into one pattern. regex_match needs the whole file to fit it,
    // so an extra line or a missing newline fails too.
    std::regex expected(R"(\d\d:\d\d:\d\d\.\d{3} W plain\n)"
                        R"(\d\d:\d\d:\d\d\.\d{3} W \[net\] with its domain\n)"
                        R"(\d\d:\d\d:\d\d\.\d{3} I \[core\] core too\n)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(lines, (std::vector<std::string>{"W plain", "W with its domain", "I core too"}));
}

}  // namespace
