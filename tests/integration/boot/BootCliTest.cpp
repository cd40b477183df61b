// The executable's start-up contract, run as a player would: exit status and last log line.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

// Runs the built shell executable as a child process and judges it by exit status and captured
// output. Each test works in a directory tree of its own: Script() writes the StartUp module into
// it, then Shell() launches the program with its data, package and Lua folders pointed there. What
// a test writes must be on disk before Shell() is called. The tree lasts for the whole test, so a
// second launch finds what was left by the first unless the test removes it.
class BootCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for tests within one process.
        dir = fs::temp_directory_path() /
              ("bootcli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so an earlier run that died before TearDown may have left a
        // folder of this name; a missing one is no error.
        fs::remove_all(dir);
        // Script() needs this folder beforehand, because an ofstream creates a file but not its
        // parent directories.
        fs::create_directories(dir / "lua");
        fs::create_directories(dir / "pkg");
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before a following Shell(). Opening truncates, so a second call replaces the first script.
    void Script(const std::string& code) { std::ofstream(dir / "lua" / "StartUp.lua") << code; }
    RunResult Shell(const std::string& extra) {
        // `extra` is appended as it stands, so one string can carry several options, and an empty
        // one adds none.
        std::string cmd = testsupport::BinDir() +
                          "/shell --debug --headless --fast --frames 20 --data " +
                          (dir / "data").string() + " --packaged " + (dir / "pkg").string() +
                          " --set lua.dev_dirs=" + (dir / "lua").string() + " " + extra;
        return testsupport::RunCommand(cmd);
    }
    fs::path dir;
};

TEST_F(BootCliTest, ScriptsRunAndPrint) {
    Script("function main() print('hello from main') end");
    RunResult r = Shell("");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("hello from main"), std::string::npos) << r.output;
}

TEST_F(BootCliTest, StartUpFailuresEndTheRunNonZeroWithTheErrorLast) {
    struct Case {
        const char* code;  // nullptr: no StartUp module at all
        const char* expect;
    } cases[] = {
        {nullptr, "module 'StartUp' not found"},
        {"x = 1", "main"},
        {"function main() error('broken main') end", "broken main"},
    };
    for (const auto& c : cases) {
        // Clearing the script first keeps the nullptr case valid wherever it stands in the table.
        fs::remove(dir / "lua" / "StartUp.lua");
        if (c.code) Script(c.code);
        RunResult r = Shell("");
        EXPECT_EQ(r.status, 1) << r.output;
        // Looks only from the last failure line onwards, so that a short word such as "main" is
        // not matched by earlier output. Without that line the whole output is used, since
        // substr(npos) would throw.
        std::string tail =
            r.output.substr(r.output.rfind(" E LuaManager.Init failed") == std::string::npos
                                ? 0
                                : r.output.rfind(" E LuaManager.Init failed"));
        EXPECT_NE(tail.find(c.expect), std::string::npos) << r.output;
        // Only the script that calls error() has to show a traceback; "x = 1" fails merely for
        // having no main.
        if (c.code && std::string(c.code).find("error(") != std::string::npos) {
            EXPECT_NE(tail.find("stack traceback"), std::string::npos) << r.output;
        }
    }
}

TEST_F(BootCliTest, SettingsErrorsNameTheFileAndLine) {
    Script("function main() end");
    // The doubled "=" stands on the file's second line, hence the ":2" expected after the path.
    std::ofstream(dir / "pkg" / "settings.toml") << "[game]\nport = = 1\n";
    RunResult r = Shell("");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.LastLine().find((dir / "pkg" / "settings.toml").string() + ":2"), std::string::npos)
        << r.output;

    // Replaces the broken file. An unknown key in the settings file is only reported and the run
    // still succeeds, whereas the same mistake in --set below ends it with status 1.
    std::ofstream(dir / "pkg" / "settings.toml") << "[game]\nhots = \"x\"\n";
    r = Shell("");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("unknown setting game.hots"), std::string::npos) << r.output;

    fs::remove(dir / "pkg" / "settings.toml");
    r = Shell("--set nosuch.key=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.LastLine().find("unknown setting nosuch.key"), std::string::npos) << r.output;
}

// log.domains chooses what the run writes, log.show_domain shows each line's domain; a value
// that names no domain stops the launch.
TEST_F(BootCliTest, LogDomainsAndTheirLevels) {
    Script("function main() print('hello from main') end");
    struct Case {
        const char* sets;
        int status;
        std::vector<const char*> present, absent;
    };
    // The level after "=" applies to the domain before it, and "*" covers those not named. With
    // "*=error,lua" the bare name keeps lua's info line while the shell's disappears; with
    // "*,lua=off" only lua is silenced.
    const Case cases[] = {
        {"", 0, {" I lua: hello from main"}, {"[lua]"}},
        {"--set log.show_domain=true",
         0,
         {" I [lua] lua: hello from main", " I [boot] shell: packaged", " I [render] render: "},
         {}},
        {"--set log.domains=*=warning", 0, {}, {"hello from main", " I "}},
        {"--set log.domains=*=error,lua",
         0,
         {" I lua: hello from main"},
         {"shell: packaged", "native call Release()"}},
        {"--set log.domains=*,lua=off", 0, {}, {"hello from main"}},
        {"--set log.domains=network",
         1,
         {"settings: log.domains: unknown log domain \"network\""},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        RunResult r = Shell(c.sets);
        EXPECT_EQ(r.status, c.status) << r.output;
        for (const char* p : c.present) EXPECT_NE(r.output.find(p), std::string::npos) << r.output;
        for (const char* a : c.absent) EXPECT_EQ(r.output.find(a), std::string::npos) << r.output;
    }
}

TEST_F(BootCliTest, SecretsNeverReachTheLog) {
    Script("function main() end");
    RunResult r = Shell("--set chat.group_key=TOPSECRET42 --set image.scramble_mask=171");
    // The run must succeed, which shows that the settings were accepted and not that the launch
    // stopped early.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("TOPSECRET42"), std::string::npos) << r.output;
}

// --frame-stats writes each frame's wall-clock times and logs their percentiles at the end;
// headless runs rasterise no frame without a screenshot unless --draw-every-frame.
TEST_F(BootCliTest, FrameStatsWithAndWithoutDrawingEveryFrame) {
    Script("function main() end");
    struct Case {
        const char* extra;
        const char* drawn;
    } cases[] = {{"", "; 0 rasterised"}, {"--draw-every-frame", "; 20 rasterised"}};
    fs::path csv = dir / "frames.csv";
    // Both cases write the same CSV, so the row count below also shows that the second run
    // replaces the file: appending would give 42 rows.
    for (const auto& c : cases) {
        RunResult r = Shell("--frame-stats " + csv.string() + " " + c.extra);
        EXPECT_EQ(r.status, 0) << r.output;
        size_t at = r.output.find("frame stats: 20 frames; work ms p50 ");
        // Fatal, because substr() below would throw if `at` were npos.
        ASSERT_NE(at, std::string::npos) << r.output;
        std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(line.find("; interval ms p50 "), std::string::npos) << line;
        // Compares the end of the line. The text found above is already longer than either ending,
        // so the subtraction cannot wrap around.
        EXPECT_EQ(line.substr(line.size() - std::string(c.drawn).size()), c.drawn) << line;
        std::ifstream in(csv);
        std::string row;
        std::vector<std::string> rows;
        while (std::getline(in, row)) rows.push_back(row);
        // One header plus the 20 frames that Shell() asks for; fatal, since rows[20] is read next.
        ASSERT_EQ(rows.size(), 21u);
        EXPECT_EQ(rows[0], "frame,work_ms,interval_ms");
        // rfind with position 0 is a prefix test. Frames count from 1, so the row at index 20
        // belongs to frame 20.
        EXPECT_EQ(rows[20].rfind("20,", 0), 0u) << rows[20];
    }
    // The parent folders do not exist, so the file cannot be opened, and this must fail the run.
    RunResult r = Shell("--frame-stats " + (dir / "no" / "such" / "f.csv").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.LastLine().find("--frame-stats: cannot write"), std::string::npos) << r.output;
}

}  // namespace
