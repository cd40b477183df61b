/*
 * Pins down the wire format and failure behaviour of NetMessage, and how MessageBody keeps its
 * bytes. Most tests run a table whose rows hold a lambda; each row acts on a fresh message, and
 * the resulting bytes, value, log lines or stream position are compared. A message reads and
 * writes through one stream with one position, so a test that writes first has to set the position
 * back to 0 before reading. Reads that lack data fall into two groups with separate tables: some
 * return a default or what is left, others throw.
 */
#include "shell/net/NetMessage.h"

#include <gtest/gtest.h>

#include <functional>

#include "shell/net/MessageBody.h"

using engine::MemoryStream;
#include "tests/shell/net/NetTestUtil.h"

using nettest::Hex;
using nettest::LogCapture;
using nettest::ToHex;

namespace {

// One write on an empty message and the bytes it must leave. The bytes are compared as text, so
// they must be spelled as ToHex prints them: upper-case pairs with one space between.
struct WriteCase {
    const char* name;
    std::function<void(NetMessage&)> write;
    const char* bytes;
};

// Integers go out high byte first: 300 is 0x012C, hence 00 00 01 2C. A string starts with a
// two-byte count of encoded bytes, not characters: the two characters of the UTF-8 row take 2 + 3
// bytes, hence 00 05. An invalid UTF-8 byte is written as EF BF BD, so "a\xFF" counts 1 + 3 = 4.
// The latin-1 form writes one byte per character, and a single 3F for a character it cannot hold,
// however many UTF-8 bytes that character had.
TEST(NetMessage, WritesFieldsInServerByteOrder) {
    const WriteCase cases[] = {
        {"short 0x1234", [](NetMessage& m) { m.WriteShort(0x1234); }, "12 34"},
        {"short min", [](NetMessage& m) { m.WriteShort(-32768); }, "80 00"},
        {"int -2", [](NetMessage& m) { m.WriteInt(-2); }, "FF FF FF FE"},
        {"int 300", [](NetMessage& m) { m.WriteInt(300); }, "00 00 01 2C"},
        {"long 1", [](NetMessage& m) { m.WriteLong(1); }, "00 00 00 00 00 00 00 01"},
        {"long -1", [](NetMessage& m) { m.WriteLong(-1); }, "FF FF FF FF FF FF FF FF"},
        {"long big", [](NetMessage& m) { m.WriteLong(0x0102030405060708LL); },
         "01 02 03 04 05 06 07 08"},
        {"bool true", [](NetMessage& m) { m.WriteBool(true); }, "01"},
        {"bool false", [](NetMessage& m) { m.WriteBool(false); }, "00"},
        {"byte", [](NetMessage& m) { m.WriteByte(0xAB); }, "AB"},
        {"bytes", [](NetMessage& m) { m.WriteBytes(Hex("00 FF 10")); }, "00 FF 10"},
        {"string abc", [](NetMessage& m) { m.WriteString("abc"); }, "00 03 61 62 63"},
        {"string empty", [](NetMessage& m) { m.WriteString(""); }, "00 00"},
        {"string utf-8", [](NetMessage& m) { m.WriteString("\xC3\xA9\xE4\xB8\xAD"); },
         "00 05 C3 A9 E4 B8 AD"},
        {"string invalid utf-8", [](NetMessage& m) { m.WriteString("a\xFF"); },
         "00 04 61 EF BF BD"},
        {"latin-1", [](NetMessage& m) { m.WriteString2("a\xC3\xA9"); }, "00 02 61 E9"},
        {"latin-1 unmappable",
         [](NetMessage& m) { m.WriteString2("\xE4\xB8\xAD\xF0\x9F\x98\x80x"); }, "00 03 3F 3F 78"},
        {"sequence",
         [](NetMessage& m) {
             // Fields follow one another without padding or type tags: two bytes, then one, then
             // four.
             m.WriteShort(1);
             m.WriteBool(true);
             m.WriteInt(2);
         },
         "00 01 01 00 00 00 02"},
    };
    for (const auto& c : cases) {
        NetMessage m;
        c.write(m);
        EXPECT_EQ(ToHex(m.ToArray()), c.bytes) << c.name;
    }
}

// The stream carries no type information, so the reads must repeat the writes in the same order
// and types. 200 shows that a byte is read as unsigned. The long is -(2^53 + 1), which a double
// cannot hold, so a detour through floating point would change it.
TEST(NetMessage, ReadsBackWhatWasWritten) {
    NetMessage m;
    m.WriteByte(200);
    m.WriteBool(true);
    m.WriteShort(-5);
    m.WriteInt(-123456789);
    m.WriteLong(-9007199254740993LL);
    m.WriteString("\xE4\xB8\xAD\xE6\x96\x87");
    m.WriteString2("caf\xC3\xA9");
    m.WriteBytes(Hex("01 02 03"));
    m.WriteString("tail");
    // The writes left the position at the end, where every read would run short.
    m.memStream()->SetPosition(0);
    EXPECT_EQ(m.ReadByte(), 200);
    EXPECT_TRUE(m.ReadBool());
    EXPECT_EQ(m.ReadShort(), -5);
    EXPECT_EQ(m.ReadInt(), -123456789);
    EXPECT_EQ(m.ReadLong(), -9007199254740993LL);
    EXPECT_EQ(m.ReadString(), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(m.ReadString2(), "caf\xC3\xA9");
    EXPECT_EQ(m.ReadBytes(3), Hex("01 02 03"));
    // "tail" is read in two steps: its prefix as a plain unsigned short, 4, and then the rest of
    // the stream, which ReadString3 takes without expecting a prefix. Called again at the end, it
    // returns an empty string.
    EXPECT_EQ(m.ReadUShort(), 4);
    EXPECT_EQ(m.ReadString3(), "tail");
    EXPECT_EQ(m.ReadString3(), "");
}

// Reads that run out of data: the value, the log line and where the position ends.
struct FailCase {
    const char* name;
    // What the stream holds before the read, as hex for Hex().
    const char* body;
    std::function<std::string(NetMessage&)> read;
    // The result as text, so that rows reading different types can share one comparison.
    std::string value;
    const char* logPrefix;  // nullptr: nothing is logged
    int64_t position;
};

// A fixed-width read that runs short still uses up what was left: ReadInt on 01 02 returns 0 and
// ends at 2. ReadString with a prefix of 5 and two bytes left returns those two and logs nothing.
// The ReadShort that takes an array does not move the stream. Among the invalid UTF-8 rows, FF and
// the cut-off E2 82 each become one EF BF BD, while the encoded surrogate ED A0 80 becomes three,
// one per byte.
TEST(NetMessage, ShortReadsReturnDefaultsAndLog) {
    const FailCase cases[] = {
        {"int, two left", "01 02", [](NetMessage& m) { return std::to_string(m.ReadInt()); }, "0",
         "read int error:", 2},
        {"long, seven left", "01 02 03 04 05 06 07",
         [](NetMessage& m) { return std::to_string(m.ReadLong()); }, "0", "read long error:", 7},
        {"short, one left", "01", [](NetMessage& m) { return std::to_string(m.ReadShort()); }, "0",
         "read short error:", 1},
        {"bool at end", "", [](NetMessage& m) { return std::to_string(m.ReadBool()); }, "0",
         "read bool error:", 0},
        {"byte at end", "", [](NetMessage& m) { return std::to_string(m.ReadByte()); }, "0",
         "end of stream", 0},
        {"string, one byte", "05", [](NetMessage& m) { return m.ReadString(); }, "",
         "read string error:", 1},
        {"string shorter than its prefix", "00 05 61 62",
         [](NetMessage& m) { return m.ReadString(); }, "ab", nullptr, 4},
        {"rest at end", "", [](NetMessage& m) { return m.ReadString3(); }, "", nullptr, 0},
        {"bytes, fewer left", "01 02", [](NetMessage& m) { return ToHex(m.ReadBytes(5)); }, "01 02",
         nullptr, 2},
        {"short from array past its end", "",
         [](NetMessage& m) { return std::to_string(m.ReadShort(Hex("01 02 03 04"), 3)); }, "0",
         "read short error:", 0},
        {"short from array", "",
         [](NetMessage& m) { return std::to_string(m.ReadShort(Hex("01 02 FF FE"), 2)); }, "-2",
         nullptr, 0},
        {"invalid utf-8 replaced", "00 05 61 FF 62 E2 82",
         [](NetMessage& m) { return m.ReadString(); },
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD",
         nullptr, 7},
        {"encoded surrogate replaced per byte", "ED A0 80",
         [](NetMessage& m) { return m.ReadString3(); }, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         nullptr, 3},
        {"latin-1 read", "00 01 E9", [](NetMessage& m) { return m.ReadString2(); }, "\xC3\xA9",
         nullptr, 3},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so the line count below covers this row's read alone.
        LogCapture log;
        NetMessage m(std::make_shared<MemoryStream>(Hex(c.body)));
        EXPECT_EQ(c.read(m), c.value) << c.name;
        EXPECT_EQ(static_cast<int64_t>(m.memStream()->Position()), c.position) << c.name;
        auto lines = log.Texts();
        if (c.logPrefix) {
            // Must stop the test on failure, because lines[0] is used next.
            ASSERT_EQ(lines.size(), 1u) << c.name;
            // rfind with start 0 can match only at the beginning, so this is a prefix check.
            EXPECT_EQ(lines[0].rfind(c.logPrefix, 0), 0u) << c.name << ": " << lines[0];
            EXPECT_GT(lines[0].size(), std::string(c.logPrefix).size())
                << c.name << ": description missing";
        } else {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
        }
    }
}

// Unlike the short reads above, these operations throw and log nothing. The position shows how far
// each one got: ReadUShort with one byte left has consumed it and ends at 1, while a negative
// count or a refused write leaves it at 0.
TEST(NetMessage, MalformedReadsAndWritesRaise) {
    struct RaiseCase {
        const char* name;
        const char* body;
        std::function<void(NetMessage&)> op;
        int64_t position;
    };
    // One byte more than the two-byte length prefix can express.
    const std::string big(65536, 'x');
    const RaiseCase cases[] = {
        {"ushort, one left", "07", [](NetMessage& m) { m.ReadUShort(); }, 1},
        {"ushort from array past its end", "",
         [](NetMessage& m) { m.ReadUShort(Hex("01 02 03 04"), 3); }, 0},
        {"ushort from negative index", "", [](NetMessage& m) { m.ReadUShort(Hex("01 02"), -1); },
         0},
        {"latin-1 string, one byte", "05", [](NetMessage& m) { m.ReadString2(); }, 1},
        {"negative byte count", "01 02", [](NetMessage& m) { m.ReadBytes(-1); }, 0},
        {"write past a received body", "01 02", [](NetMessage& m) { m.WriteInt(1); }, 0},
        {"string over 65535 bytes", "", [&](NetMessage& m) { m.WriteString(big); }, 0},
        {"latin-1 string over 65535 bytes", "", [&](NetMessage& m) { m.WriteString2(big); }, 0},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto ms = std::make_shared<MemoryStream>(Hex(c.body));
        // Without the fixed size, WriteInt on a two-byte body would grow the stream instead of
        // throwing.
        ms->SetFixedSize(true);
        NetMessage m(ms);
        // Only the common base class is checked here; the exact type of a refused string is
        // checked on the growable stream below.
        EXPECT_THROW(c.op(m), std::exception) << c.name;
        EXPECT_EQ(static_cast<int64_t>(m.memStream()->Position()), c.position) << c.name;
        EXPECT_TRUE(log.Texts().empty()) << c.name;
    }
    // Nothing of a refused string reaches a growable stream either.
    NetMessage grow;
    EXPECT_THROW(grow.WriteString(big), NetError);
    // A length of 0 shows that the size is checked before the prefix is written.
    EXPECT_EQ(grow.memStream()->Length(), 0u);
}

// Sizes above 32767 would turn negative if the prefix were handled as a signed short. 40000 is
// 0x9C40, so the prefix is 9C 40; 65535 gives FF FF, the longest string that fits.
TEST(NetMessage, LongestStringsUseTheUnsignedPrefix) {
    for (size_t size : {40000u, 65535u}) {
        NetMessage m;
        m.WriteString(std::string(size, 'q'));
        auto bytes = m.ToArray();
        ASSERT_EQ(bytes.size(), size + 2);
        EXPECT_EQ(bytes[0], size >> 8);
        EXPECT_EQ(bytes[1], size & 0xFF);
        m.memStream()->SetPosition(0);
        EXPECT_EQ(m.ReadString(), std::string(size, 'q'));
    }
    NetMessage m;
    m.WriteString(std::string(40000, 'q'));
    // Reading zero bytes at the end of the stream yields an empty array and does not throw.
    EXPECT_EQ(ToHex(m.ReadBytes(0)), "");
    auto bytes = m.ToArray();
    EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 2}), "9C 40");
}

TEST(NetMessage, ReadsAndWritesShareOnePosition) {
    LogCapture log;
    NetMessage m;
    m.WriteInt(5);
    // The position stands at 4, just behind the value written, so this read finds nothing and
    // returns the default 0.
    EXPECT_EQ(m.ReadInt(), 0);
    EXPECT_TRUE(log.Logged("read int error:"));
    m.memStream()->SetPosition(0);
    EXPECT_EQ(m.ReadInt(), 5);

    // A read moves where the next write lands: writing overwrites, then extends.
    m.WriteShort(7);
    // The stream holds 00 00 00 05 00 07 here. Four bytes written at 2 replace the last four, and
    // the length stays 6.
    m.memStream()->SetPosition(2);
    m.WriteInt(0x11223344);
    EXPECT_EQ(ToHex(m.ToArray()), "00 00 11 22 33 44");
    // At 5 the first byte of the short replaces 44 and the second is appended, making the length
    // 7.
    m.memStream()->SetPosition(5);
    m.WriteShort(0x0102);
    EXPECT_EQ(ToHex(m.ToArray()), "00 00 11 22 33 01 02");
    m.memStream()->SetPosition(2);
    EXPECT_EQ(m.ReadByte(), 0x11);
    EXPECT_EQ(ToHex(m.ToArray()), "00 00 11 22 33 01 02") << "ToArray ignores the position";
}

// A message has no position of its own and does not rewind the stream it is given: with the
// position at 4, the first ReadInt returns the second value, 2.
TEST(NetMessage, ConstructedOverAStreamSharesIt) {
    auto ms = std::make_shared<MemoryStream>(Hex("00 00 00 01 00 00 00 02"));
    ms->SetFixedSize(true);
    ms->SetPosition(4);
    NetMessage a(ms);
    EXPECT_EQ(a.memStream(), ms);
    EXPECT_EQ(a.ReadInt(), 2);
    EXPECT_EQ(ms->Position(), 8u);
    ms->SetPosition(0);
    NetMessage b(ms);
    EXPECT_EQ(b.ReadInt(), 1);
    EXPECT_EQ(a.ReadInt(), 2) << "both views read on from the one position";
    // Writing inside a fixed stream overwrites.
    ms->SetPosition(0);
    b.WriteInt(9);
    ms->SetPosition(0);
    EXPECT_EQ(a.ReadInt(), 9);
}

// The result is a reversed copy; the input keeps its order, and an empty input gives an empty
// result.
TEST(NetMessage, ReserveArrayReversesIntoANewArray) {
    const auto input = Hex("01 02 03");
    auto out = NetMessage::ReserveArray(input);
    EXPECT_EQ(ToHex(out), "03 02 01");
    EXPECT_EQ(ToHex(input), "01 02 03");
    EXPECT_TRUE(NetMessage::ReserveArray({}).empty());
}

// The body copies the bytes it is given, so changing the caller's vector later does not show. Each
// getMs call returns a separate stream that starts at 0, and a write to one reaches neither the
// body nor another stream.
TEST(MessageBody, KeepsItsOwnBytesAndGivesFreshStreams) {
    auto bytes = Hex("00 00 00 2A 07");
    MessageBody body(-3, bytes);
    bytes[0] = 0xFF;
    EXPECT_EQ(body.getCmd(), -3);
    EXPECT_EQ(ToHex(body.getBytes()), "00 00 00 2A 07");

    auto s1 = body.getMs();
    auto s2 = body.getMs();
    ASSERT_NE(s1, s2);
    NetMessage m1(s1);
    // 0x2A is 42. Reading it moves only s1, which the next check confirms on s2.
    EXPECT_EQ(m1.ReadInt(), 42);
    EXPECT_EQ(s2->Position(), 0u);
    NetMessage m2(s2);
    m2.WriteByte(0x55);  // inside the fixed size: allowed, but only this stream changes
    EXPECT_EQ(ToHex(body.getBytes()), "00 00 00 2A 07");
    EXPECT_EQ(ToHex(body.getMs()->ToArray()), "00 00 00 2A 07");
    // Six bytes do not fit the fixed size of five, so the write throws instead of growing the
    // stream.
    EXPECT_THROW(NetMessage(body.getMs()).WriteBytes(Hex("01 02 03 04 05 06")), std::length_error);
}

}  // namespace

namespace {
// Records copied, moved and assigned across both forms (a short body inside the record, a
// longer one or a slice of a shared block outside it) keep their own bytes.
TEST(MessageBodyForms, CopiesMovesAndAssignmentsKeepTheBytes) {
    auto block = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, 0xAB));
    // Nine bytes beyond kInline; together with the rows of 0, 3 and exactly kInline bytes, this
    // covers both sides of the limit.
    std::vector<uint8_t> longBody(MessageBody::kInline + 9, 0x5C);
    std::vector<MessageBody> forms = {
        MessageBody(1, std::vector<uint8_t>{}),
        MessageBody(2, std::vector<uint8_t>{1, 2, 3}),
        MessageBody(3, std::vector<uint8_t>(MessageBody::kInline, 7)),
        MessageBody(4, longBody),
        MessageBody(5, std::vector<uint8_t>(longBody)),
        MessageBody(6, block, 10, 20),
    };
    // Entry i holds the bytes that forms[i] must report; keep the two lists in the same order. The
    // last one is the 20-byte slice taken from offset 10 of the block.
    std::vector<std::vector<uint8_t>> expected = {
        {},       {1, 2, 3}, std::vector<uint8_t>(MessageBody::kInline, 7),
        longBody, longBody,  std::vector<uint8_t>(20, 0xAB)};
    for (size_t a = 0; a < forms.size(); ++a) {
        MessageBody copy(forms[a]);
        EXPECT_EQ(copy.getBytes(), expected[a]) << a;
        // Assigns each form over all six, its own kind included, so that whatever storage the
        // target held before is replaced in each combination.
        for (size_t b = 0; b < forms.size(); ++b) {
            MessageBody target(forms[b]);
            target = forms[a];
            EXPECT_EQ(target.getBytes(), expected[a]) << a << " over " << b;
            EXPECT_EQ(target.getCmd(), forms[a].getCmd());
            MessageBody moved(forms[b]);
            // Moves from a temporary copy, so forms[a] stays intact for the remaining rounds.
            moved = MessageBody(forms[a]);
            EXPECT_EQ(moved.getBytes(), expected[a]) << a << " moved over " << b;
        }
        // copy is not used again after this move.
        MessageBody taken(std::move(copy));
        EXPECT_EQ(taken.getBytes(), expected[a]) << a;
    }
    // The two owners are block itself and forms[5]. A higher count would mean that one of the
    // copies destroyed above kept its reference.
    EXPECT_EQ(block.use_count(), 2);  // only forms[5] shares it now
}
}  // namespace
