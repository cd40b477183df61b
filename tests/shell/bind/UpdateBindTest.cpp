// The compression helpers as the scripts call them.

#include <gtest/gtest.h>

#include "shell/bind/Bind.h"
#include "shell/update/CompressionHelper.h"
#include "tests/engine/io/TestFiles.h"
#include "tests/engine/lua/LuaFixture.h"

// Binds the network types next to the update helpers, because the FightToLua test builds
// NetMessage objects in Lua.
class UpdateBindTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        bind::BindNet(L);
        bind::BindUpdate(L);
    }
    void SetGlobal(const char* name, const std::string& value) {
        // Passing the length keeps zero bytes inside the value, which a plain C string would cut
        // short.
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
};

TEST_F(UpdateBindTest, CompressionHelperFromLua) {
    std::string text = "战报：胜利 battle report";
    auto z = CompressionHelper::Compress(std::vector<uint8_t>(text.begin(), text.end()));
    // Each compressed byte is treated as one Latin-1 character and written as UTF-8, so 0x8b
    // becomes the two bytes C2 8B. UncompressString must undo this before it unzips.
    SetGlobal("packed", CompressionHelper::Latin1ToUtf8(z));
    SetGlobal("text", text);
    // 0x1f 0x8b opens every gzip stream, and 18 bytes is the size of its smallest header plus
    // trailer.
    Run(R"(
        local z = CompressionHelper.Compress(text)
        assert(z.Length > 18 and z[0] == 0x1f and z[1] == 0x8b)
        assert(tostring(CompressionHelper.Decompress(z)) == text)
        assert(CompressionHelper.UncompressString(packed) == text)
        assert(CompressionHelper.New() ~= nil)
    )");
    EXPECT_NE(
        ErrorOf("CompressionHelper.Decompress('not gzip')").find("CompressionHelper.Decompress"),
        std::string::npos);
}

TEST_F(UpdateBindTest, FightToLuaReadsFromTheMessageBody) {
    std::string text = "round 1";
    auto z = CompressionHelper::Compress(std::vector<uint8_t>(text.begin(), text.end()));
    SetGlobal("packed", CompressionHelper::Latin1ToUtf8(z));
    // Writing leaves the stream position at the end, so body() rewinds it for the reader. With the
    // flags true, false the string is unzipped; with false, true it comes back as it was sent.
    // Text that isn't gzip gives an empty string, not an error.
    Run(R"(
        local function body(s)
            local m = NetMessage.New()
            m:WriteString(s)
            m.memStream.Position = 0
            return m
        end
        assert(FightToLua.UncompressString(body(packed), true, false) == "round 1")
        assert(FightToLua.UncompressString(body(packed), false, true) == packed)
        assert(FightToLua.UncompressString(body("abc"), true, false) == "")
    )");
    EXPECT_NE(
        ErrorOf("FightToLua.UncompressString(NetMessage.New(), true)").find("invalid arguments"),
        std::string::npos);
}

TEST_F(UpdateBindTest, UnZipFileFromLua) {
    testsupport::TempDir dir;
    // Entries unpack beside the archive, so "../up.txt" would land one folder above dir; the last
    // check expects it not to be written there.
    testsupport::MakeZip(dir.path / "s.zip", {{"a/", ""}, {"a/b.txt", "bee"}, {"../up.txt", "x"}});
    SetGlobal("zipPath", (dir.path / "s.zip").string());
    Run("CompressionHelper.UnZipFile(zipPath)");
    EXPECT_EQ(testsupport::ReadFile(dir.path / "a" / "b.txt"), "bee");
    EXPECT_FALSE(std::filesystem::exists(dir.path.parent_path() / "up.txt"));
}
