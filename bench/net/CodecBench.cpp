// Writes and reads back 10 million mixed fields (int, short, long, bool, string) with NetMessage,
// and the same with a hand-written big-endian pointer loop. Prints: codec_ms <ours> <anchor>.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/net/NetMessage.h"

namespace {

// Writes two million records of five fields each, rewinds and reads them back, once through
// NetMessage and once through a growing byte vector with shifts. Both sides add up what they read,
// in the same order and with the same signedness, so equal input must give equal sums. main prints
// the two times only when the sums match.
constexpr int kFields = 10'000'000;
const char kText[] = "hello";

double Ms(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

long long Ours() {
    NetMessage m;
    for (int i = 0; i < kFields / 5; ++i) {
        m.WriteInt(i);
        m.WriteShort(static_cast<int16_t>(i));
        m.WriteLong(i * 3LL);
        m.WriteBool(i & 1);
        m.WriteString(kText);
    }
    // Reading starts from the position left by the writes, so it has to be moved back to the first
    // record.
    m.memStream()->SetPosition(0);
    long long sum = 0;
    for (int i = 0; i < kFields / 5; ++i) {
        sum += m.ReadInt();
        sum += m.ReadShort();
        sum += m.ReadLong();
        sum += m.ReadBool();
        sum += static_cast<long long>(m.ReadString().size());
    }
    return sum;
}

long long Anchor() {
    std::vector<uint8_t> buf;
    size_t cap = 1024, len = 0;
    buf.resize(cap);
    // One doubling is enough, since a request is at most 8 bytes and the capacity starts at 1024:
    // at len 1020, asking for 8 grows it to 2048. The returned pointer holds only until the next
    // growth, so callers ask again for each field.
    auto need = [&](size_t n) {
        if (len + n > cap) {
            cap *= 2;
            buf.resize(cap);
        }
        return buf.data() + len;
    };
    auto put = [&](uint64_t v, int n) {
        uint8_t* p = need(static_cast<size_t>(n));
        // Highest byte first: the 2-byte value 5 is stored as 0, 5.
        for (int b = n - 1; b >= 0; --b) *p++ = static_cast<uint8_t>(v >> (8 * b));
        len += static_cast<size_t>(n);
    };
    for (int i = 0; i < kFields / 5; ++i) {
        put(static_cast<uint32_t>(i), 4);
        put(static_cast<uint16_t>(i), 2);
        put(static_cast<uint64_t>(i * 3LL), 8);
        put(i & 1, 1);
        // The text's length goes first, without the terminating zero, so "hello" takes 2 + 5
        // bytes.
        put(sizeof kText - 1, 2);
        std::memcpy(need(sizeof kText - 1), kText, sizeof kText - 1);
        len += sizeof kText - 1;
    }
    const uint8_t* p = buf.data();
    auto get = [&](int n) {
        uint64_t v = 0;
        for (int b = 0; b < n; ++b) v = (v << 8) | *p++;
        return v;
    };
    long long sum = 0;
    for (int i = 0; i < kFields / 5; ++i) {
        sum += static_cast<int32_t>(get(4));
        // The cast restores the sign lost in the unsigned accumulator. Index 32768 was written as
        // 0x8000 and must count as -32768, as in the NetMessage loop.
        sum += static_cast<int16_t>(get(2));
        sum += static_cast<int64_t>(get(8));
        sum += get(1) != 0;
        size_t n = get(2);
        // Builds a real string, so this side also pays for one where ReadString returns one.
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        sum += static_cast<long long>(s.size());
    }
    return sum;
}

}  // namespace

int main() {
    auto t0 = std::chrono::steady_clock::now();
    long long a = Ours();
    double ours = Ms(t0);
    t0 = std::chrono::steady_clock::now();
    long long b = Anchor();
    double anchor = Ms(t0);
    // Printing or comparing the sums also keeps both loops' results in use.
    if (a != b) {
        std::fprintf(stderr, "codec bench: results differ (%lld vs %lld)\n", a, b);
        return 1;
    }
    std::printf("codec_ms %.2f %.2f\n", ours, anchor);
}
