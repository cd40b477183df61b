#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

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

// Files written into a folder from several threads: each ends up whole under its name, with the
// mode a created file gets, an old file of the name replaced, and nothing else left in the folder.
TEST(FolderWriterTest, WritesWholeFilesByNameFromManyThreads) {
    TempDir dir;
    testsupport::WriteFile(dir.path / "old.bin", std::string(5000, 'o'));
    io::FolderWriter w;
    ASSERT_TRUE(w.Open(dir.str()));
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"small.txt", "hello"},
        {"old.bin", "shorter than before"},
        {"large.bin", std::string(3u << 20, 'x')},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(w.Write(c.name, c.data.data(), c.data.size(), &error)) << c.name << error;
        EXPECT_EQ(testsupport::ReadFile(dir.path / c.name), c.data) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat((dir.path / c.name).c_str(), &st), 0);
        mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask) << c.name;
    }
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&w, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string name = "f" + std::to_string(t) + "_" + std::to_string(i);
                std::string data(static_cast<size_t>(100 + i), static_cast<char>('a' + t));
                EXPECT_TRUE(w.Write(name, data.data(), data.size())) << name;
            }
        });
    for (auto& t : threads) t.join();
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        ++entries;
        std::string n = e.path().filename().string();
        if (n[0] != 'f') continue;
        int t = n[1] - '0', i = std::stoi(n.substr(3));
        EXPECT_EQ(testsupport::ReadFile(e.path()),
                  std::string(static_cast<size_t>(100 + i), static_cast<char>('a' + t)))
            << n;
    }
    EXPECT_EQ(entries, std::size(cases) + kThreads * kEach);

    std::string error;
    EXPECT_FALSE(w.Write("missing/x", "x", 1, &error));
    EXPECT_NE(error.find("missing/x"), std::string::npos) << error;
    io::FolderWriter none;
    EXPECT_FALSE(none.Open(dir.str() + "/no-such-folder", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_FALSE(none.Write("x", "x", 1, &error));
}
