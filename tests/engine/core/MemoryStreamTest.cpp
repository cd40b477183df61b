/*
 * Checks a byte stream that has one position for both reading and writing. A table of edits, each
 * run on an empty stream, compares content, length and position; the other tests cover growth over
 * many small writes, reads up to the end, and a fixed size that refuses to grow. The position may
 * be set past the end, which changes no byte until something is written there.
 */
#include "engine/core/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using engine::MemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

void Put(MemoryStream& s, const Bytes& b) { s.Write(b.data(), b.size()); }

}  // namespace

// Each case builds a stream by a sequence of operations and checks content and position.
TEST(MemoryStream, WritesOverwriteExtendAndFillGaps) {
    struct Case {
        const char* name;
        std::function<void(MemoryStream&)> run;
        Bytes content;
        size_t position;
    };
    const Case cases[] = {
        {"appends",
         [](MemoryStream& s) {
             Put(s, {1, 2});
             Put(s, {3});
             s.WriteByte(4);
         },
         {1, 2, 3, 4},
         4},
        {"overwrites in the middle then extends",
         [](MemoryStream& s) {
             Put(s, {1, 2, 3, 4});
             // Of the three bytes, 8 and 9 replace 3 and 4, and 10 extends the stream to length 5.
             s.SetPosition(2);
             Put(s, {8, 9, 10});
         },
         {1, 2, 8, 9, 10},
         5},
        {"overwrites inside without growing",
         [](MemoryStream& s) {
             Put(s, {1, 2, 3, 4});
             s.SetPosition(1);
             s.WriteByte(7);
         },
         {1, 7, 3, 4},
         2},
        {"a write past the end fills the gap with zeros",
         [](MemoryStream& s) {
             Put(s, {1});
             // The length is 1, so indexes 1 and 2 become the gap and 5 lands at index 3.
             s.SetPosition(3);
             Put(s, {5});
         },
         {1, 0, 0, 5},
         4},
        {"an empty write past the end changes nothing",
         [](MemoryStream& s) {
             Put(s, {1});
             s.SetPosition(3);
             s.Write(nullptr, 0);
         },
         {1},
         3},
        {"bytes cut off by SetLength come back as zeros",
         [](MemoryStream& s) {
             Put(s, {1, 2, 3, 4});
             s.SetLength(1);
             // Index 1 must read as 0, not as the 2 that was there before the cut. The write at 3
             // then fills index 2 in the same way.
             s.SetLength(2);
             s.SetPosition(3);
             s.WriteByte(9);
         },
         {1, 0, 0, 9},
         4},
        {"SetLength keeps the position inside",
         [](MemoryStream& s) {
             Put(s, {1, 2, 3});
             // The position was 3 after the write and is pulled back to the new end.
             s.SetLength(1);
         },
         {1},
         1},
        {"Assign replaces the content and rewinds",
         [](MemoryStream& s) {
             Put(s, {1, 2, 3, 4, 5});
             const uint8_t b[] = {6, 7};
             s.Assign(b, 2);
         },
         {6, 7},
         0},
    };
    for (const auto& c : cases) {
        MemoryStream s;
        c.run(s);
        EXPECT_EQ(s.ToArray(), c.content) << c.name;
        // buffer() must show the content alone, without spare capacity behind it.
        EXPECT_EQ(Bytes(s.buffer().begin(), s.buffer().end()), c.content) << c.name;
        EXPECT_EQ(s.Length(), c.content.size()) << c.name;
        EXPECT_EQ(s.Position(), c.position) << c.name;
    }
}

TEST(MemoryStream, ContentSurvivesGrowth) {
    MemoryStream s(Bytes{42});
    // A stream built from bytes starts at position 0, so without this the first write would
    // overwrite the 42.
    s.SetPosition(1);
    Bytes expect{42};
    for (int i = 0; i < 5000; ++i) {
        uint8_t b[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7)};
        s.Write(b, 3);
        expect.insert(expect.end(), b, b + 3);
    }
    EXPECT_EQ(s.ToArray(), expect);
}

TEST(MemoryStream, ReadsShareThePositionAndStopAtTheEnd) {
    MemoryStream s(Bytes{1, 2, 3, 4, 5});
    uint8_t b[8] = {};
    EXPECT_EQ(s.Read(b, 2), 2u);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(s.ReadByte(), 3);
    // All or nothing: a failed take leaves the position at 3, so the next one still gets 4 and 5.
    // Read, by contrast, returns what is left.
    const uint8_t* p = s.TryTake(3);  // only two left
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s.Position(), 3u);
    p = s.TryTake(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(s.ReadByte(), -1);
    EXPECT_EQ(s.Read(b, 4), 0u);
    // Four past the end: Remaining is unsigned and must give 0 rather than wrap around.
    s.SetPosition(9);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(s.TryTake(0), nullptr);
    s.SetPosition(3);
    EXPECT_EQ(s.Read(b, 8), 2u);
    EXPECT_EQ(b[0], 4);
}

TEST(MemoryStream, FixedSizeRefusesToGrowAndLeavesItUnchanged) {
    MemoryStream s;
    Put(s, {1, 2, 3});  // spare capacity behind the content must not count as room
    s.SetFixedSize(true);
    s.SetPosition(1);
    Put(s, {8, 9});
    EXPECT_EQ(s.ToArray(), (Bytes{1, 8, 9}));
    s.SetPosition(2);
    // Position 2 plus two bytes would need length 4. Even the byte that would fit is left alone.
    EXPECT_THROW(Put(s, {5, 6}), std::length_error);  // nothing of it is written
    EXPECT_EQ(s.Position(), 2u);
    s.SetPosition(3);
    EXPECT_THROW(s.WriteByte(1), std::length_error);
    s.SetPosition(5);
    EXPECT_THROW(s.WriteByte(1), std::length_error);
    // Refused although the length already is 3.
    EXPECT_THROW(s.SetLength(3), std::length_error);
    EXPECT_EQ(s.ToArray(), (Bytes{1, 8, 9}));
    EXPECT_EQ(s.Position(), 5u);
}
