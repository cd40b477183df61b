#pragma once
// The repository root and the executables' folder of the build under test, from the
// environment CTest gives every test (cmake/Shell.cmake, which also defines SHELL_SOURCE_DIR
// and SHELL_BIN_DIR as these calls). Benchmarks, run by hand, have them compiled in instead.

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testsupport {

inline std::string EnvPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        throw std::runtime_error(std::string(name) + " is not set: run the test through ctest");
    return v;
}
#ifdef SHELL_BENCH_SOURCE_DIR
inline std::string SourceDir() { return SHELL_BENCH_SOURCE_DIR; }
inline std::string BinDir() { return SHELL_BENCH_BIN_DIR; }
#else
inline std::string SourceDir() { return EnvPath("SHELL_SOURCE_DIR"); }
inline std::string BinDir() { return EnvPath("SHELL_BIN_DIR"); }
#endif

}  // namespace testsupport
