// libcrypto and libzip are opened by their first call: this executable links neither (unlike
// the other io tests), so it sees what a launch sees.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/LazyLibrary.h"
#include "engine/io/Md5.h"
#include "engine/io/ZipReader.h"

namespace {

// Looks for the file name in the process's memory map. The leading slash ties the match to the
// start of a name, while a longer version suffix still matches. An unreadable map gives false.
bool Mapped(const std::string& soname) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("/" + soname) != std::string::npos;
}

// A library once opened stays mapped for the process (libcrypto cannot be unloaded at all), so
// the first use is checked in a fresh process: the death test's "threadsafe" style starts this
// program again and runs only the statement, whatever ran before it in this process.
void DigestsAndArchivesOpenTheirLibrariesOnFirstUse() {
    ASSERT_FALSE(Mapped("libcrypto.so.3")) << "linked, not opened on first use";
    ASSERT_FALSE(Mapped("libzip.so.4")) << "linked, not opened on first use";
    EXPECT_EQ(engine::io::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(Mapped("libcrypto.so.3"));

    // An archive made and read back through the forwarders.
    std::vector<uint8_t> bytes;
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
        ASSERT_NE(out, nullptr) << zip_error_strerror(&error);
        zip_source_keep(out);
        zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        static const char kText[] = "hello, archive";
        zip_source_t* entry = zip_source_buffer(za, kText, sizeof kText - 1, 0);
        ASSERT_GE(zip_file_add(za, "a/hello.txt", entry, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(za);
        ASSERT_EQ(zip_close(za), 0);
        ASSERT_EQ(zip_source_open(out), 0);
        ASSERT_EQ(zip_source_seek(out, 0, SEEK_END), 0);
        bytes.resize(static_cast<size_t>(zip_source_tell(out)));
        ASSERT_EQ(zip_source_seek(out, 0, SEEK_SET), 0);
        ASSERT_EQ(zip_source_read(out, bytes.data(), bytes.size()),
                  static_cast<zip_int64_t>(bytes.size()));
        zip_source_close(out);
        zip_source_free(out);
        zip_error_fini(&error);
    }
    EXPECT_TRUE(Mapped("libzip.so.4"));
    engine::io::ZipReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenBytes(bytes, &error)) << error;
    std::vector<uint8_t> text;
    ASSERT_TRUE(reader.ReadEntry("a/hello.txt", text));
    EXPECT_EQ(std::string(text.begin(), text.end()), "hello, archive");
}

// Runs `checks` and exits, 0 when none failed; the failures go to standard error, which a death
// test shows.
[[noreturn]] void RunAndExit(void (*checks)()) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter keep(&failures);
        checks();
    }
    for (int i = 0; i < failures.size(); ++i) {
        const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name(), r.line_number(), r.summary());
    }
    std::_Exit(failures.size() == 0 ? 0 : 1);
}

}  // namespace

TEST(LazyLibraryTest, DigestsAndArchivesOpenTheirLibrariesOnFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAndExit(DigestsAndArchivesOpenTheirLibrariesOnFirstUse),
                ::testing::ExitedWithCode(0), "");
}

TEST(LazyLibraryTest, AMissingLibraryOrFunctionIsNullWithItsReason) {
    const char* error = nullptr;
    EXPECT_EQ(engine::lazy::Open("libno-such-library.so.0", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("libno-such-library.so.0"), std::string::npos) << error;
    void* z = engine::lazy::Open("libz.so.1");
    ASSERT_NE(z, nullptr);
    EXPECT_NE(engine::lazy::Symbol(z, "zlibVersion"), nullptr);
    EXPECT_EQ(engine::lazy::Symbol(z, "no_such_function"), nullptr);
    // A null handle gives null, so the result of a failed Open can be passed straight on.
    EXPECT_EQ(engine::lazy::Symbol(nullptr, "zlibVersion"), nullptr);
}
