// The executable's profiler switches and its overlay, as a team uses them: --profile with
// --profile-frames, their errors, and the overlay of a headless debug run in a screenshot.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/render/Image.h"
#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::RunResult;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("profile-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // A headless debug run of demo/lua's screen, with `args` and control lines on stdin.
    RunResult Shell(const std::string& args, const std::string& control = "") {
        std::string cmd = testsupport::BinDir() + "/shell --headless --fast --data " +
                          (dir / "data").string() + " " + args;
        if (!control.empty()) {
            std::ofstream(dir / "control.txt") << control;
            cmd += " --control < " + (dir / "control.txt").string();
        }
        return RunCommand(cmd);
    }
    std::string DebugScreen() const {
        return "--debug --set lua.dev_dirs=" + testsupport::SourceDir() + "/demo/lua";
    }
    fs::path dir;
};

TEST_F(ProfileTest, BadSwitchesAreReportedBeforeTheFirstFrame) {
    struct Case {
        std::string args;
        int status;
        const char* line;
    } cases[] = {
        {"--profile x.json --profile-frames 20-10", 1,
         "--profile-frames expects A-B (frames from 1, A <= B) or A-, got 20-10"},
        {"--profile x.json --profile-frames 0-10", 1, "--profile-frames expects A-B"},
        {"--profile /nonexistent-folder/x.json", 1,
         "--profile: cannot write /nonexistent-folder/x.json"},
        {"--profile-frames 1-5", 0, "--profile-frames works with --profile only: ignored"},
    };
    for (const Case& c : cases) {
        RunResult r = Shell(DebugScreen() + " " + c.args + " --frames 3");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << c.args << "\n" << r.output;
    }
}

// --profile-frames 10-20: those frames only, and the file finished when frame 20 ended while
// the run went on.
TEST_F(ProfileTest, TheTraceHoldsTheFramesOfItsRange) {
    fs::path trace = dir / "frames.json";
    RunResult r = Shell(DebugScreen() + " --frames 40 --profile " + trace.string() +
                        " --profile-frames 10-20");
    ASSERT_EQ(r.status, 0) << r.output;
    size_t written = r.output.find("profile: 11 frames, ");
    ASSERT_NE(written, std::string::npos) << r.output;
    EXPECT_LT(written, r.output.find("demo: 60 frames")) << "written at frame 20, not at the end";
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    ASSERT_FALSE(d.HasParseError());
    std::set<int> frames;
    std::set<std::string> phases;
    for (const auto& e : d["traceEvents"].GetArray()) {
        if (std::string(e["ph"].GetString()) != "X" || e["tid"].GetInt() != 1) continue;
        if (std::string(e["name"].GetString()) == "frame")
            frames.insert(e["args"]["frame"].GetInt());
        else phases.insert(e["name"].GetString());
    }
    std::set<int> want;
    for (int f = 10; f <= 20; ++f) want.insert(f);
    EXPECT_EQ(frames, want);
    for (const char* p : {"input", "Update", "script Update", "LateUpdate", "draw list", "present"})
        EXPECT_TRUE(phases.count(p)) << p;
}

// A region's mean difference per channel between two pictures.
double MeanDifference(const engine::Bitmap& a, const engine::Bitmap& b, int x0, int y0, int x1,
                      int y1) {
    double total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) total += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return total / (3.0 * (x1 - x0) * (y1 - y0));
}

// Headless, "@overlay on" and "@screenshot" show the overlay in the picture: a dark panel at
// the top left with the phases' coloured bars; F3 hides it again.
TEST_F(ProfileTest, TheOverlayShowsInAHeadlessScreenshot) {
    std::string shots = dir.string();
    RunResult r =
        Shell(DebugScreen() + " --frames 600", "@wait 5\n@screenshot " + shots +
                                                   "/plain.png\n@wait 2\n@overlay on\n@wait 40\n"
                                                   "@screenshot " +
                                                   shots +
                                                   "/overlay.png\n@wait 2\n@key F3\n@wait 3\n"
                                                   "@screenshot " +
                                                   shots + "/hidden.png\n@wait 2\n@quit\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("control: overlay on"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("profile: overlay off"), std::string::npos) << r.output;
    engine::Bitmap plain, overlay, hidden;
    ASSERT_TRUE(engine::ReadPng(shots + "/plain.png", plain));
    ASSERT_TRUE(engine::ReadPng(shots + "/overlay.png", overlay));
    ASSERT_TRUE(engine::ReadPng(shots + "/hidden.png", hidden));
    // The panel: 8 px from the top left, 520 px wide, about 320 px high.
    const int x0 = 8, y0 = 8, x1 = 528, y1 = 320;
    EXPECT_GT(MeanDifference(plain, overlay, x0, y0, x1, y1), 5) << "no overlay drawn";
    EXPECT_LT(MeanDifference(plain, hidden, x0, y0, x1, y1), 1) << "the overlay stayed";
    // The graph's bars: saturated pixels (one channel far from the others) inside the panel,
    // where the plain screen has none.
    auto coloured = [&](const engine::Bitmap& b) {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = b.at(x, y);
                int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
                n += hi - lo > 80;
            }
        return n;
    };
    EXPECT_GT(coloured(overlay), coloured(plain) + 200) << "no phase bars";
}

// In normal mode the overlay is refused with a warning, and the run goes on.
TEST_F(ProfileTest, NormalModeRefusesTheOverlay) {
    RunResult r = Shell("--frames 30", "@overlay on\n@key F3\n");
    EXPECT_NE(r.output.find("the overlay is shown in debug mode only (--debug)"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("profile: overlay"), std::string::npos) << r.output;
}

}  // namespace
