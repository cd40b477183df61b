/*
 * Aborts when DriveCutter returns a non-empty text, which the fuzzer records as a crash.
 */
#include <cstdlib>

#include "tests/shell/net/FuzzDrivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!netfuzz::DriveCutter(data, size).empty()) std::abort();
    return 0;
}
