// One libFuzzer target per content driver; CONTENT_FUZZ_DRIVER names it (see CMakeLists.txt).
#include "tests/fuzz/ContentDrivers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    contentfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    contentfuzz::CONTENT_FUZZ_DRIVER(data, size);
    return 0;
}
