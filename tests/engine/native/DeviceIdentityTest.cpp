/*
 * Checks that a device identifier is made once, stored in the persistent data folder and read back
 * later. UniqueIdentifier keeps its value in memory for the process; Reset drops it, which lets
 * one test play several launches. Each test has to set the data path before it asks for the
 * identifier.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/native/DeviceIdentity.h"

using namespace engine;
using namespace engine::native;
namespace fs = std::filesystem;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("device_id_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        Application::persistentDataPath = dir.string();
        DeviceIdentity::Reset();
    }
    void TearDown() override {
        DeviceIdentity::Reset();
        fs::remove_all(dir);
    }
    std::string Stored() {
        std::ifstream in(dir / DeviceIdentity::kFileName);
        std::string s;
        // Gives an empty string if the file is missing, so a failed save shows up as a mismatch.
        std::getline(in, s);
        return s;
    }
    fs::path dir;
};

TEST_F(DeviceIdentityTest, GeneratedOnceAndKeptAcrossLaunches) {
    std::string id = DeviceIdentity::UniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Stored(), id);
    DeviceIdentity::Reset();  // a later launch reads the kept file
    EXPECT_EQ(DeviceIdentity::UniqueIdentifier(), id);
    fs::remove(dir / DeviceIdentity::kFileName);
    DeviceIdentity::Reset();
    EXPECT_NE(DeviceIdentity::UniqueIdentifier(), id);  // a new device (data wiped)
}

TEST_F(DeviceIdentityTest, DamagedFileIsReplaced) {
    fs::create_directories(dir);
    // Empty, too short, and the right length of 32 but ending in "g", which is no hex digit.
    for (const char* bad : {"", "xyz", "0123456789abcdef0123456789abcdeg"}) {
        SCOPED_TRACE(bad);
        std::ofstream(dir / DeviceIdentity::kFileName) << bad;
        DeviceIdentity::Reset();
        std::string id = DeviceIdentity::UniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(Stored(), id);
    }
}

TEST_F(DeviceIdentityTest, UnwritableFolderKeepsOneIdentifierForTheProcess) {
    // A plain file at this path means no folder can be created there and no file stored under it.
    std::ofstream(dir) << "a file where the folder should be";
    std::vector<std::string> warnings;
    Log::SetQuiet(true);
    Log::SetCapture([&](LogLevel l, std::string_view t) { warnings.emplace_back(t); });
    std::string id = DeviceIdentity::UniqueIdentifier();
    Log::SetCapture(nullptr);
    Log::SetQuiet(false);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(DeviceIdentity::UniqueIdentifier(), id);
    // Two calls but one warning: the second call is answered from memory and does not try to save
    // again.
    EXPECT_EQ(warnings.size(), 1u);
    fs::remove(dir);
}

}  // namespace
