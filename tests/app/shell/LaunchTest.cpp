// The executable in bundle mode, as a player's launch goes: the packed demo content through
// first-run extraction, version check, manifest and Lua bundles, then the exit. Under the
// sanitizers (scripts/sanitize) this is also the check that the exit touches nothing freed.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::RunResult;

namespace {

class LaunchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        packed = fs::temp_directory_path() / ("launch-test-" + std::to_string(::getpid()));
        fs::remove_all(packed);
        RunResult r = RunCommand(testsupport::BinDir() + "/shell-pack --quiet " +
                                 testsupport::SourceDir() + "/demo/content " + packed.string());
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() { fs::remove_all(packed); }
    void SetUp() override {
        content =
            packed.string() + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(content);
        fs::copy(packed, content, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(content); }

    // A first launch of the content in `content` (a fresh persistent folder every time).
    RunResult Launch() {
        fs::path data = content / "data";
        fs::remove_all(data);
        return RunCommand(testsupport::BinDir() +
                          "/shell --headless --fast --frames 120 --packaged " +
                          (content / "StreamingAssets").string() + " --set content.url=file://" +
                          content.string() + " --data " + data.string());
    }
    // Takes the main bundle (and with it the manifest) out of the packaged archive and off the
    // content server.
    void RemoveMainBundle() {
        int err = 0;
        zip_t* z = zip_open((content / "StreamingAssets" / "Android.zip").c_str(), 0, &err);
        ASSERT_NE(z, nullptr);
        zip_int64_t i = zip_name_locate(z, "Android/Android", 0);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_delete(z, i), 0);
        ASSERT_EQ(zip_close(z), 0);
        fs::remove(content / "Android" / "Android");
        fs::path list = content / "Android" / "fileList.txt";
        std::ifstream in(list);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("Android\t", 0) != 0) kept += line + "\n";
        in.close();
        std::ofstream(list) << kept;
    }

    static inline fs::path packed;
    fs::path content;
};

TEST_F(LaunchTest, BundleModeRunsMainAndExitsCleanly) {
    RunResult r = Launch();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("content: main started"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
}

TEST_F(LaunchTest, AStartUpEndedOnATipExitsNonZeroWithTheTipLast) {
    RemoveMainBundle();
    RunResult r = Launch();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("tip: Network error, please try again later"), std::string::npos)
        << r.output;
    EXPECT_NE(
        r.LastLine().find("start-up stopped on the tip \"Network error, please try again later\""),
        std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("content: main started"), std::string::npos) << r.output;
}

}  // namespace
