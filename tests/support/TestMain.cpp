// The main of every test program: it refuses to run without the environment CTest gives each
// test (a test would otherwise fail midway, or in a forked child), and resets the process-wide
// state before and after every test, so that tests pass in any order and when repeated
// (--gtest_shuffle --gtest_repeat=2, as CI runs them).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ProcessState.h"

namespace {

// The folders of tests/support/Paths.h: named, and present.
bool EnvironmentPresent(const char* program) {
    struct Need {
        const char* name;
        const char* what;
    } needs[] = {{"SHELL_SOURCE_DIR", "the repository root"},
                 {"SHELL_BIN_DIR", "the build's folder of executables, build/bin"}};
    for (const Need& n : needs) {
        const char* v = std::getenv(n.name);
        struct stat st {};
        const char* problem = !v || !*v                                   ? "is not set"
                              : stat(v, &st) != 0 || !S_ISDIR(st.st_mode) ? "is not a folder"
                                                                          : nullptr;
        if (problem) {
            std::fprintf(stderr,
                         "%s: %s %s (%s): run the test through ctest, which sets SHELL_SOURCE_DIR "
                         "and SHELL_BIN_DIR\n",
                         program, n.name, problem, n.what);
            return false;
        }
    }
    return true;
}

class ResetAroundEveryTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testsupport::ResetProcessState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { testsupport::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A cross build runs under an emulator (SHELL_EMULATOR, cmake/Shell.cmake): the fresh
    // process of a "threadsafe" death test starts through it too.
    if (const char* emulator = std::getenv("SHELL_EMULATOR"); emulator && *emulator) {
        std::vector<std::string> args = ::testing::internal::GetArgvs();
        args.insert(args.begin(), emulator);
        ::testing::internal::SetInjectableArgvs(args);
    }
    if (!GTEST_FLAG_GET(list_tests) && !EnvironmentPresent(argv[0])) return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAroundEveryTest);
    return RUN_ALL_TESTS();
}
