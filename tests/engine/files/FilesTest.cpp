#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/Files.h"
#include "tests/engine/io/TestFiles.h"

using namespace engine;
using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(SafeNameTest, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.pakka3d", true},
        {"lua/ui.pakka3d", true},
        {"a..b", true},
        {"..x/y", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\windows", false},
        {"C:/x", false},
        {"..", false},
        {"../x.txt", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"Android/../..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io::IsSafeRelativeName(c.name), c.safe) << c.name;
        EXPECT_EQ(io::SafeJoin("/d", c.name).has_value(), c.safe) << c.name;
    }
    EXPECT_EQ(*io::SafeJoin("/d", "a/b"), "/d/a/b");
}

TEST(AtomicWriteTest, ReplacesWholeFileCreatesFoldersAndLeavesNoTemp) {
    TempDir dir;
    std::string path = dir.str() + "/x/y/file.txt";
    ASSERT_TRUE(io::WriteFileAtomic(path, std::string_view("first version, long")));
    ASSERT_TRUE(io::WriteFileAtomic(path, std::string_view("second")));
    EXPECT_EQ(testsupport::ReadFile(path), "second");
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    // A writer given up before Commit leaves the old file as it was.
    {
        io::AtomicFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Write("partial", 7));
    }
    EXPECT_EQ(testsupport::ReadFile(path), "second");
    std::string error;
    EXPECT_FALSE(io::WriteFileAtomic(path + "/under-a-file", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    // A folder is not a file to read (its reported size is no byte count).
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(io::ReadFile(dir.str() + "/x", bytes, &error));
    EXPECT_FALSE(io::ReadText(dir.str() + "/x"));
    EXPECT_FALSE(io::FileExists(dir.str() + "/x"));
}

// A packaged file "copied" twice: the second time the target already is a link of it, and
// rename() of two links to one file changes nothing, temp name included.
TEST(AtomicWriteTest, LinkOrCopyLeavesNoTempWhenTheTargetIsAlreadyALink) {
    TempDir dir;
    std::string source = dir.str() + "/packaged.zip", target = dir.str() + "/data/copy.zip";
    testsupport::WriteFile(source, "archive bytes");
    ASSERT_TRUE(io::LinkOrCopyAtomic(source, target));
    ASSERT_TRUE(io::LinkOrCopyAtomic(source, target));
    EXPECT_EQ(testsupport::ReadFile(target), "archive bytes");
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.path / "data"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // Removing the copy leaves the source.
    ASSERT_TRUE(io::RemoveFile(target));
    EXPECT_EQ(testsupport::ReadFile(source), "archive bytes");
}
