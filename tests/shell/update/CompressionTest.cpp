/*
 * Checks that text survives compression and transport as a string, and that archives unpack beside
 * themselves. Compressed bytes travel as one character per byte, encoded in UTF-8, and the message
 * reader turns them back into text or hands them out untouched depending on its flags.
 */
#include <gtest/gtest.h>

#include "engine/io/Gzip.h"
#include "shell/update/CompressionHelper.h"
#include "tests/engine/io/TestFiles.h"

namespace {
// Bytes from 0x80 up take two bytes in the result, for example 0x8b becomes c2 8b.
std::string CompressedString(const std::string& text) {
    auto z = CompressionHelper::Compress(std::vector<uint8_t>(text.begin(), text.end()));
    return CompressionHelper::Latin1ToUtf8(z);
}

// Reads strings as the message body would hand them out.
struct FakeMessage {
    std::vector<std::string> strings;
    size_t at = 0;
    std::string ReadString() { return strings.at(at++); }
};
}  // namespace

TEST(CompressionHelperTest, TextsRoundTrip) {
    for (const std::string& text :
         {std::string("battle report"), std::string("战报：胜利"), std::string()}) {
        std::string s = CompressedString(text);
        EXPECT_EQ(CompressionHelper::UncompressString(s), text);
        FakeMessage m{{s}};
        EXPECT_EQ(FightToLua::UncompressString(m, true, false), text);
        FakeMessage raw{{s}};
        EXPECT_EQ(FightToLua::UncompressString(raw, false, true), s);  // returned as read
    }
    // U+00E9 fits in one byte and becomes 0xe9; U+4E2D lies above 0xff and becomes a question
    // mark.
    EXPECT_EQ(CompressionHelper::Latin1Bytes("a\xc3\xa9\xe4\xb8\xad"),
              (std::vector<uint8_t>{'a', 0xe9, '?'}));
}

TEST(CompressionHelperTest, ShortCompressedStrings) {
    // Three characters (of which two take two bytes in UTF-8) are never decoded.
    FakeMessage three{{"\xc2\x8b\xc3\xa9x"}};
    // The string is five bytes long, so a limit counted in bytes would have tried to decode it.
    EXPECT_EQ(FightToLua::UncompressString(three, true, false), "");
    // Four characters are an attempt: not a GZIP stream, so it fails.
    FakeMessage four{{"abcd"}};
    EXPECT_THROW(FightToLua::UncompressString(four, true, false), engine::io::GzipError);
}

TEST(CompressionHelperTest, UnZipFileBesideTheArchive) {
    testsupport::TempDir dir;
    testsupport::MakeZip(dir.path / "s.zip", {{"a/", ""},
                                              {"a/b.txt", "bee"},
                                              {"a/c/d.txt", "dee"},
                                              {"../x.txt", "evil"},
                                              {"e.txt", "e"}});
    CompressionHelper::UnZipFile((dir.path / "s.zip").string());
    EXPECT_EQ(testsupport::ReadFile(dir.path / "a" / "b.txt"), "bee");
    EXPECT_EQ(testsupport::ReadFile(dir.path / "a" / "c" / "d.txt"), "dee");
    // This entry follows the one that climbs out of the folder, so extraction skips that one and
    // carries on.
    EXPECT_EQ(testsupport::ReadFile(dir.path / "e.txt"), "e");
    EXPECT_FALSE(std::filesystem::exists(dir.path.parent_path() / "x.txt"));
    CompressionHelper::UnZipFile((dir.path / "missing.zip").string());  // nothing happens
    testsupport::WriteFile(dir.path / "bad.zip", "not a zip");
    EXPECT_THROW(CompressionHelper::UnZipFile((dir.path / "bad.zip").string()), std::runtime_error);
}
