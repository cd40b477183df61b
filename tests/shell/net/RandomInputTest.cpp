#include <gtest/gtest.h>

#include <random>

#include "engine/core/Log.h"
#include "tests/shell/net/FuzzDrivers.h"

namespace {

// The fuzz drivers on a fixed set of random inputs, so every build runs them.
TEST(RandomInput, CutterAndReadsHoldTheirInvariants) {
    auto quiet = engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
    engine::Log::SetQuiet(true);
    std::mt19937 rng(20261222);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> input(rng() % (run < 250 ? 2000 : 300000));
        for (auto& b : input) b = static_cast<uint8_t>(rng());
        // Some inputs are mostly plausible headers, so that frames are actually completed.
        if (run % 3 == 0)
            for (size_t i = 2; i + 5 < input.size(); i += 5 + (input[i + 2] % 40)) {
                input[i + 1] = 0;
                input[i + 2] = static_cast<uint8_t>(5 + input[i + 2] % 40);
            }
        ASSERT_EQ(netfuzz::DriveCutter(input.data(), input.size()), "") << "run " << run;
        ASSERT_EQ(netfuzz::DriveMessage(input.data(), input.size()), "") << "run " << run;
    }
    engine::Log::SetQuiet(false);
    engine::Log::SetCapture(quiet);
}

}  // namespace
