/*
 * Feeds each fuzz input to DriveMessage and aborts on a non-empty result.
 */
#include <cstdlib>

#include "engine/core/Log.h"
#include "tests/shell/net/FuzzDrivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser silences the log once, on the first input.
    static bool quiet = (engine::Log::SetQuiet(true), true);
    (void)quiet;
    if (!netfuzz::DriveMessage(data, size).empty()) std::abort();
    return 0;
}
