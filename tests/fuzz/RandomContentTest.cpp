// The fuzz drivers on the seed corpus, the review's regression inputs and a fixed series of
// mutations of them, so every build (with or without clang) runs each content loader on
// damaged input. A crash, a hang or a sanitizer report fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/fuzz/ContentDrivers.h"

namespace {

namespace fs = std::filesystem;

// A missing folder gives an empty list and not an error: a driver may have no regression inputs,
// while the test itself insists on seeds.
std::vector<std::vector<uint8_t>> Inputs(const std::string& folder) {
    std::vector<std::vector<uint8_t>> out;
    fs::path dir = fs::path(SHELL_SOURCE_DIR) / "tests/fuzz" / folder;
    if (!fs::is_directory(dir)) return out;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // The order of directory_iterator is unspecified. Mutations pick seeds by index, so without
    // sorting the series could differ between machines.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// What libFuzzer's own mutators do, in small: flips, interesting values, inserts, erases,
// copies inside the input, splices with another seed.
std::vector<uint8_t> Mutate(std::vector<uint8_t> in, const std::vector<std::vector<uint8_t>>& seeds,
                            std::mt19937& rng) {
    static const uint8_t kInteresting[] = {0,   1,    0x7f, 0x80, 0xff, '[', '{',
                                           '"', '\\', 0x1b, '\t', '\r', '\n'};
    int steps = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < steps; ++s) {
        // Guards the modulo against an empty input. Position 0 is then still valid for the
        // inserting cases, so an emptied input can grow again.
        size_t at = in.empty() ? 0 : rng() % in.size();
        switch (rng() % 7) {
            case 0:
                if (!in.empty()) in[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (!in.empty()) in[at] = kInteresting[rng() % sizeof kInteresting];
                break;
            case 2:
                // Inserts a run of 1 to 16 copies of one byte.
                in.insert(in.begin() + static_cast<long>(at), 1 + rng() % 16,
                          kInteresting[rng() % sizeof kInteresting]);
                break;
            case 3:
                // The end is capped at the input's size: with 10 bytes and at = 8, at most 2 are
                // erased, whatever length was drawn.
                if (!in.empty())
                    in.erase(
                        in.begin() + static_cast<long>(at),
                        in.begin() + static_cast<long>(std::min(in.size(), at + 1 + rng() % 32)));
                break;
            case 4:
                if (in.size() > 4) {  // a 32-bit little-endian size field set to something large
                    // p is at most size - 4, so all four bytes fit: 5 bytes of input allow p = 0
                    // or 1.
                    size_t p = rng() % (in.size() - 3);
                    // The first value is close to the unsigned maximum and negative when read as
                    // signed; the second is the largest signed 32-bit value.
                    uint32_t v = rng() % 2 ? 0xFFFFFFF0u : 0x7FFFFFFFu;
                    for (int i = 0; i < 4; ++i) in[p + i] = static_cast<uint8_t>(v >> (8 * i));
                }
                break;
            case 5:
                if (!in.empty()) {
                    size_t from = rng() % in.size(),
                           len = std::min<size_t>(1 + rng() % 64, in.size() - from);
                    // The piece is copied out first, because inserting a vector's own range into
                    // itself is not allowed.
                    std::vector<uint8_t> piece(in.begin() + static_cast<long>(from),
                                               in.begin() + static_cast<long>(from + len));
                    in.insert(in.begin() + static_cast<long>(at), piece.begin(), piece.end());
                }
                break;
            case 6:
                if (!seeds.empty()) {
                    const auto& other = seeds[rng() % seeds.size()];
                    if (!other.empty()) {
                        size_t from = rng() % other.size();
                        // Keeps the bytes before at and appends the other seed's tail: at = 3 and
                        // from = 6 in a 10-byte seed give 3 + 4 = 7 bytes. An empty input becomes
                        // just the tail.
                        in.resize(std::min(in.size(), at));
                        in.insert(in.end(), other.begin() + static_cast<long>(from), other.end());
                    }
                }
                break;
        }
    }
    return in;
}

class RandomContent : public ::testing::TestWithParam<contentfuzz::Target> {};

TEST_P(RandomContent, SeedsRegressionsAndMutationsAreSurvived) {
    contentfuzz::Setup();
    const contentfuzz::Target& t = GetParam();
    auto seeds = Inputs(std::string("corpus/") + t.name);
    auto regressions = Inputs(std::string("regressions/") + t.name);
    // Has to stop the test here, as the loop below takes a remainder by seeds.size().
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << t.name;
    for (auto& in : seeds) t.drive(in.data(), in.size());
    for (auto& in : regressions) t.drive(in.data(), in.size());
    // No seed need be empty, so a null pointer with length 0 is tried explicitly.
    t.drive(nullptr, 0);
    // The fixed seed makes repeated runs of one build try the same inputs, so a failure can be
    // reproduced.
    std::mt19937 rng(20261223);
    for (int run = 0; run < 3000; ++run) {
        // Takes the seeds in turn: with 7 seeds, run 10 starts from seed 3. Mutate works on its
        // own copy, so the seeds stay intact for later runs and splices.
        auto in = Mutate(seeds[static_cast<size_t>(run) % seeds.size()], seeds, rng);
        t.drive(in.data(), in.size());
    }
}

// Ends each test's name with the driver's name, so a single driver can be picked with a gtest
// filter.
INSTANTIATE_TEST_SUITE_P(Drivers, RandomContent, ::testing::ValuesIn(contentfuzz::Targets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
