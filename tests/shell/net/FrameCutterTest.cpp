/*
 * Passes byte streams to a FrameCutter in chosen pieces and compares the frames it hands to a
 * sink, along with the number of bytes it carries over to the next read. A read has a fixed order:
 * ask for ReadCapacity, copy at most that much to ReadBuffer, then report the count through
 * Received, which calls the sink for each complete frame. Capacity and buffer must be asked for
 * again before each read, since carried bytes take up room at the front.
 */
#include "shell/net/FrameCutter.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/shell/net/NetTestUtil.h"

using nettest::Frame;
using nettest::Hex;

namespace {

struct Cut {
    int16_t cmd;
    std::vector<uint8_t> body;
    bool operator==(const Cut&) const = default;
};

// Copies each body out during the call, so the comparisons at the end of a test do not depend on
// the cutter's memory staying unchanged through later reads.
struct Collector {
    std::vector<Cut> frames;
    void operator()(int16_t cmd, const uint8_t* body, int len) {
        frames.push_back({cmd, {body, body + len}});
    }
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Stands in for one socket read. The size check is fatal only for this helper: on failure it
// returns before copying past the buffer, and the calling test carries on.
void Read(FrameCutter& cutter, Collector& sink, const std::vector<uint8_t>& bytes) {
    ASSERT_LE(bytes.size(), static_cast<size_t>(cutter.ReadCapacity()));
    std::copy(bytes.begin(), bytes.end(), cutter.ReadBuffer());
    cutter.Received(static_cast<int>(bytes.size()), sink);
}

TEST(FrameCutter, TwoFramesAndThreeCarriedBytes) {
    FrameCutter cutter;
    Collector sink;
    auto third = Frame(30, Hex("0A 0B 0C"));
    // Frames of 6 and 5 bytes followed by 3 of the third frame's 8 bytes: 14 go in, 11 are cut and
    // 3 are carried.
    Read(cutter, sink,
         Concat({Frame(10, Hex("01")), Frame(20, {}), {third.begin(), third.begin() + 3}}));
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0], (Cut{10, Hex("01")}));
    EXPECT_EQ(sink.frames[1], (Cut{20, {}}));
    EXPECT_EQ(cutter.refreadpos(), 3);
    EXPECT_EQ(cutter.ReadCapacity(), FrameCutter::BufferSize - 3);
    // The carried bytes sit at the front of the buffer that is current for the next read.
    EXPECT_EQ(std::vector<uint8_t>(cutter.getCurrentBuffer(), cutter.getCurrentBuffer() + 3),
              std::vector<uint8_t>(third.begin(), third.begin() + 3));

    // The remaining five bytes land right behind the carried three and complete the frame, after
    // which nothing is left over.
    Read(cutter, sink, {third.begin() + 3, third.end()});
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(sink.frames[2], (Cut{30, Hex("0A 0B 0C")}));
    EXPECT_EQ(cutter.refreadpos(), 0);
}

TEST(FrameCutter, HalfABodyIsCarriedWithItsHeader) {
    FrameCutter cutter;
    Collector sink;
    std::vector<uint8_t> body(40);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    auto f = Frame(-2, body);
    // The frame is 45 bytes long, so the split falls after the 5-byte header and 20 body bytes.
    // The sink gets no partial body; the header waits along with it and is parsed with the whole
    // frame.
    Read(cutter, sink, {f.begin(), f.begin() + 25});
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(cutter.refreadpos(), 25);
    Read(cutter, sink, {f.begin() + 25, f.end()});
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], (Cut{-2, body}));
}

TEST(FrameCutter, HeaderFieldsAndOddLengths) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<Cut> frames;
        int carried;
    };
    // The body length is the length field minus 5 in 16 bits, so values below 5 wrap instead of
    // failing: 3 gives 65534 and 0 gives 65531. Such a frame waits for that many bytes, which is
    // why the whole input counts as carried.
    const Case cases[] = {
        {"length 5 gives an empty body", Hex("01 00 05 01 2C"), {{300, {}}}, 0},
        {"data types other than 1..3 are ignored",
         Concat({Frame(1, Hex("AA"), 0), Frame(2, Hex("BB"), 0xFF)}),
         {{1, Hex("AA")}, {2, Hex("BB")}},
         0},
        {"negative command", Hex("02 00 06 FF FE 07"), {{-2, Hex("07")}}, 0},
        {"length below 5 waits for a wrapped body", Hex("01 00 03 00 09 01 02"), {}, 7},
        {"length 0 as well", Hex("01 00 00 00 09"), {}, 5},
        {"header fragment", Hex("01 00"), {}, 2},
    };
    // A new cutter for each case, as the bytes carried by one would otherwise become the start of
    // the next.
    for (const auto& c : cases) {
        FrameCutter cutter;
        Collector sink;
        Read(cutter, sink, c.bytes);
        EXPECT_EQ(sink.frames, c.frames) << c.name;
        EXPECT_EQ(cutter.refreadpos(), c.carried) << c.name;
    }
}

TEST(FrameCutter, LengthBelowFiveCompletesAfterTheWrappedBodyArrives) {
    FrameCutter cutter;
    Collector sink;
    // Total length 3: the body length wraps to 65534 bytes.
    std::vector<uint8_t> stream = Hex("01 00 03 00 09");
    std::vector<uint8_t> body(65534, 0x5A);
    stream.insert(stream.end(), body.begin(), body.end());
    auto next = Frame(7, Hex("01"));
    stream.insert(stream.end(), next.begin(), next.end());
    // The wrapped frame takes 5 + 65534 bytes and the next one 6, so 65545 bytes go in with a
    // single call. The second frame comes out right only if the cutter skips exactly the wrapped
    // length.
    cutter.Feed(stream.data(), stream.size(), sink);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].cmd, 9);
    EXPECT_EQ(sink.frames[0].body.size(), 65534u);
    EXPECT_EQ(sink.frames[1], (Cut{7, Hex("01")}));
}

// Builds the stream and appends to expected the frames that should come back out. With 400 frames
// the largest size turns up four times, at i = 50, 147, 244 and 341; its 65530 bytes plus the
// header make 65535.
std::vector<uint8_t> ManyFrames(std::mt19937& rng, int count, std::vector<Cut>& expected) {
    std::vector<uint8_t> stream;
    std::uniform_int_distribution<int> size(0, 300);
    for (int i = 0; i < count; ++i) {
        // Now and then the largest frame a length field can describe.
        size_t n = (i % 97 == 50) ? 65530 : static_cast<size_t>(size(rng));
        std::vector<uint8_t> body(n);
        for (auto& b : body) b = static_cast<uint8_t>(rng());
        // The order of the draws from rng is part of the test data: moving one changes all the
        // bytes that follow, even with the same seed.
        auto cmd = static_cast<int16_t>(rng());
        expected.push_back({cmd, body});
        // The type byte is random because the cutter accepts any value there.
        auto f = Frame(cmd, body, static_cast<uint8_t>(rng()));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

TEST(FrameCutter, AnySplitOfTheStreamGivesTheSameFrames) {
    std::mt19937 rng(42);
    std::vector<Cut> expected;
    auto stream = ManyFrames(rng, 400, expected);
    struct Split {
        const char* name;
        std::function<size_t(std::mt19937&)> next;
    };
    // These are wishes, cut down in the loop to what remains and what fits; the 1 << 30 entry
    // therefore fills the buffer on each read until the stream runs out.
    const Split splits[] = {
        {"every byte", [](std::mt19937&) { return size_t{1}; }},
        {"as much as fits", [](std::mt19937&) { return size_t{1} << 30; }},
        {"64 KiB reads", [](std::mt19937&) { return size_t{65536}; }},
        {"random reads", [](std::mt19937& r) { return size_t{1} + r() % 9000; }},
        {"header-sized reads", [](std::mt19937&) { return size_t{5}; }},
    };
    for (const auto& s : splits) {
        FrameCutter cutter;
        Collector sink;
        // Kept apart from the generator of the stream, so read sizes repeat from run to run and do
        // not depend on how the stream was drawn.
        std::mt19937 chunks(7);
        size_t p = 0;
        while (p < stream.size()) {
            // The loop ends only if k is at least 1, so the cutter must have room left whatever
            // tail it carries.
            size_t k = std::min(
                {s.next(chunks), stream.size() - p, static_cast<size_t>(cutter.ReadCapacity())});
            std::copy(stream.begin() + p, stream.begin() + p + k, cutter.ReadBuffer());
            cutter.Received(static_cast<int>(k), sink);
            p += k;
        }
        EXPECT_EQ(sink.frames.size(), expected.size()) << s.name;
        EXPECT_TRUE(sink.frames == expected) << s.name;
        // The stream stops at a frame boundary, so a leftover byte would mean a wrong cut.
        EXPECT_EQ(cutter.refreadpos(), 0) << s.name;
    }
}

TEST(FrameCutter, ResetDropsTheCarriedTail) {
    FrameCutter cutter;
    Collector sink;
    auto f = Frame(5, Hex("01 02 03 04 05 06 07 08 09 0A"));
    Read(cutter, sink, {f.begin(), f.begin() + 8});
    EXPECT_EQ(cutter.refreadpos(), 8);
    // Without this, the 8 carried bytes of the 15-byte frame would take the next 7 as the rest of
    // its body, and command 300 would never be seen.
    cutter.Reset();
    EXPECT_EQ(cutter.refreadpos(), 0);
    Read(cutter, sink, Frame(300, Hex("00 00 00 07")));
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], (Cut{300, Hex("00 00 00 07")}));
}

// Random bytes in random reads: never more carried than one frame can need, every byte either
// cut into a frame or carried, and no frame larger than a length field allows.
TEST(FrameCutter, RandomBytesAreCutWithinBounds) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        FrameCutter cutter;
        size_t fed = 0, cut = 0;
        size_t largest = 0;
        // The sink is told only the body length, so the five header bytes are added to count what
        // each frame used up.
        auto sink = [&](int16_t, const uint8_t*, int len) {
            cut += static_cast<size_t>(len) + 5;
            largest = std::max(largest, static_cast<size_t>(len));
        };
        for (int read = 0; read < 400; ++read) {
            size_t k =
                std::min<size_t>(1 + rng() % 30000, static_cast<size_t>(cutter.ReadCapacity()));
            for (size_t i = 0; i < k; ++i) cutter.ReadBuffer()[i] = static_cast<uint8_t>(rng());
            cutter.Received(static_cast<int>(k), sink);
            fed += k;
            // A length field of 4 wraps to a body of 65535, the longest possible. That frame needs
            // 65540 bytes, so at most 65539 can be waiting for its last one.
            ASSERT_LE(cutter.refreadpos(), 65539) << "seed " << seed;
            ASSERT_EQ(fed, cut + static_cast<size_t>(cutter.refreadpos())) << "seed " << seed;
        }
        EXPECT_LE(largest, 65535u);
        // Guards against an empty pass: with no frame cut, the sums above would hold trivially.
        EXPECT_GT(cut, 0u) << "seed " << seed;
    }
}

}  // namespace
