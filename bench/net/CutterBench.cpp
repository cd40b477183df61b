// Feeds 100 MB of 20- to 200-byte frames through the frame cutter in 64 KiB reads, and copies the
// same bytes with memcpy in the same reads. Prints: cutter_MBps <ours> <anchor>.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "shell/net/FrameCutter.h"

// Builds a stream of numbered frames in memory, then passes over it twice: once through the
// cutter, counting the frames it hands back, and once with plain copies. The rates are printed
// only if the cutter returned as many frames as were built.
int main() {
    constexpr size_t kTotal = 100u << 20;
    constexpr size_t kRead = 64u << 10;
    std::vector<uint8_t> stream;
    // The last frame starts below kTotal and is at most 200 bytes long, so the extra 256 bytes
    // avoid any reallocation.
    stream.reserve(kTotal + 256);
    // The fixed seed gives the same frame sizes on every run.
    std::mt19937 rng(3);
    size_t frames = 0;
    while (stream.size() < kTotal) {
        // The remainder is 0..180, so sizes run from 20 to 200, header included.
        size_t size = 20 + rng() % 181;
        size_t at = stream.size();
        stream.resize(at + size, static_cast<uint8_t>(frames));
        stream[at] = 1;
        // The whole frame's length, high byte first: 200 is stored as 0, 200. The next two bytes
        // carry the low 16 bits of the frame's number in the same order.
        stream[at + 1] = static_cast<uint8_t>(size >> 8);
        stream[at + 2] = static_cast<uint8_t>(size);
        stream[at + 3] = static_cast<uint8_t>(frames >> 8);
        stream[at + 4] = static_cast<uint8_t>(frames);
        ++frames;
    }
    FrameCutter cutter;
    size_t cut = 0, bodyBytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (size_t p = 0; p < stream.size();) {
        // A read may not exceed the room the cutter has left, so both capacity and buffer pointer
        // are asked for again on each pass. Frames may straddle two reads.
        size_t k = std::min({kRead, stream.size() - p, static_cast<size_t>(cutter.ReadCapacity())});
        std::memcpy(cutter.ReadBuffer(), stream.data() + p, k);  // stands for the socket read
        cutter.Received(static_cast<int>(k), [&](int16_t, const uint8_t*, int len) {
            ++cut;
            bodyBytes += static_cast<size_t>(len);
        });
        p += k;
    }
    double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::vector<uint8_t> dest(kRead);
    t0 = std::chrono::steady_clock::now();
    size_t check = 0;
    for (size_t p = 0; p < stream.size(); p += kRead) {
        size_t k = std::min(kRead, stream.size() - p);
        std::memcpy(dest.data(), stream.data() + p, k);
        // Reading one byte of each block gives the copies a use, so they are less open to being
        // dropped.
        check += dest[k / 2];
    }
    double anchor = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cut != frames) {
        std::fprintf(stderr, "cutter bench: %zu of %zu frames (%zu, %zu)\n", cut, frames, bodyBytes,
                     check);
        return 1;
    }
    // Counts in units of 1,048,576 bytes, and uses the stream's real size, which can pass kTotal
    // by part of a frame.
    double mb = static_cast<double>(stream.size()) / (1 << 20);
    std::printf("cutter_MBps %.1f %.1f\n", mb / ours, mb / anchor);
}
