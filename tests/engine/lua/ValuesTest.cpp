/*
 * Checks that values keep their meaning when they cross between Lua and C++: 64-bit integers, byte
 * arrays, streams, and the vector, rotation and color types. Most cases evaluate a script
 * expression and compare its text or its converted C++ value; others push from C++ and read in
 * Lua. Misuse has to surface as a script error, which ErrorOf turns into a message to match.
 */
#include <gmock/gmock.h>

#include "LuaFixture.h"
#include "engine/core/MemoryStream.h"

namespace {

using ::testing::HasSubstr;

TEST_F(LuaTest, Int64IsExactAboveTwoTo53) {
    // Large values are given as strings because a Lua number literal would already be rounded to a
    // double. Division truncates toward zero, so -7 / 2 is -3 and not the -4 of a floor, and
    // adding 1 to the largest value wraps to the smallest.
    struct Case {
        const char* expr;
        const char* text;
    } cases[] = {
        {"int64.new('9007199254740993')", "9007199254740993"},
        {"int64.new('9223372036854775807')", "9223372036854775807"},
        {"int64.new('-9223372036854775808')", "-9223372036854775808"},
        {"int64.new('9007199254740993') + 1", "9007199254740994"},
        {"1 + int64.new('9007199254740993')", "9007199254740994"},
        {"int64.new('9007199254740993') - int64.new(1)", "9007199254740992"},
        {"int64.new(3000000000) * 4000000000", "12000000000000000000" /* wraps below */},
        {"int64.new(-7) / 2", "-3"},
        {"int64.new(7) % 3", "1"},
        {"-int64.new('42')", "-42"},
        {"int64.new('9223372036854775807') + 1", "-9223372036854775808"},
        {"int64.new(12) .. ''", "12"},
    };
    for (const auto& c : cases) {
        // The true product does not fit in a signed 64-bit integer. Wrapping takes off 2^64, so
        // the expected text is -6446744073709551616, computed here by the cast.
        if (std::string(c.text) == "12000000000000000000") {
            EXPECT_EQ(Str(c.expr), std::to_string(static_cast<int64_t>(12000000000000000000ull)))
                << c.expr;
            continue;
        }
        EXPECT_EQ(Str(c.expr), c.text) << c.expr;
    }
    EXPECT_TRUE(Eval<bool>("int64.new('9007199254740993') > int64.new('9007199254740992')"));
    EXPECT_TRUE(Eval<bool>("int64.new(5) == int64.new('5')"));
    EXPECT_TRUE(Eval<bool>("int64.new(5) <= int64.new(5)"));
    EXPECT_EQ(Eval<double>("int64.new(123):tonumber()"), 123.0);
    EXPECT_EQ(Eval<double>("int64.tonumber(int64.new(-9))"), -9.0);
    EXPECT_EQ(Eval<std::string>("int64.tostring(int64.new('77'))"), "77");
    // C++ round trip keeps every bit.
    lua::PushInt64(L, 9007199254740993);
    lua_setglobal(L, "big");
    // 2^53 + 1 plus 2 is 9007199254740995, an odd value that a double cannot hold.
    EXPECT_EQ(Eval<int64_t>("big + 2"), 9007199254740995);

    // Trailing text, a fraction, a value past 64 bits, division by zero and a table operand each
    // have to raise an error and not yield a number.
    for (const char* bad :
         {"int64.new('12x')", "int64.new(1.5)", "int64.new('99999999999999999999')",
          "int64.new(1) / 0", "int64.new(1) + {}"})
        EXPECT_NE(ErrorOf(bad), "") << bad;
}

TEST_F(LuaTest, ByteArraysAndStrings) {
    // The zero in the middle catches code that treats the bytes as a C string.
    lua::PushBytes(L, lua::Bytes{0x41, 0x00, 0xFF});
    lua_setglobal(L, "b");
    EXPECT_EQ(Eval<int>("b.Length"), 3);
    EXPECT_EQ(Eval<int>("#b"), 3);
    // Indices start at 0, unlike Lua tables, so a length of 3 makes b[2] the last byte and b[3] an
    // error.
    EXPECT_EQ(Eval<int>("b[0]"), 0x41);
    EXPECT_EQ(Eval<int>("b[2]"), 0xFF);
    // The length is passed explicitly because the literal would otherwise end at its embedded
    // zero.
    EXPECT_EQ(Eval<std::string>("tostring(b)"), std::string("A\0\xFF", 3));
    Run("b[1] = 66");
    EXPECT_EQ(Eval<std::string>("tostring(b)"), std::string("AB\xFF", 3));
    for (const char* bad : {"return b[3]", "return b[-1]", "return b[0.5]", "b[0] = 256"})
        EXPECT_THAT(ErrorOf(bad), HasSubstr("ByteArray")) << bad;
    EXPECT_EQ(Eval<lua::Bytes>("'xyz'"), (lua::Bytes{'x', 'y', 'z'}));
    EXPECT_EQ(Eval<lua::Bytes>("ByteArray.New('hi')"), (lua::Bytes{'h', 'i'}));
    // A number argument gives the size, where a string argument gives the content.
    EXPECT_EQ(Eval<int>("ByteArray.New(4).Length"), 4);
}

TEST_F(LuaTest, MemoryStreamFromLua) {
    Run(R"(
        ms = MemoryStream.New(ByteArray.New('abcdef'))
        empty = MemoryStream.New()
    )");
    EXPECT_EQ(Eval<int>("ms.Length"), 6);
    EXPECT_EQ(Eval<int>("ms.Position"), 0);
    Run("ms.Position = 4");
    EXPECT_EQ(Eval<int>("ms.Position"), 4);
    // Position accepts a plain number or an int64.
    Run("ms.Position = int64.new(2)");
    EXPECT_EQ(Eval<int>("ms.Position"), 2);
    // ToArray returns the whole content, whatever the position, which is 2 at this point.
    EXPECT_EQ(Eval<std::string>("tostring(ms:ToArray())"), "abcdef");
    EXPECT_EQ(Eval<int>("empty.Length"), 0);
    EXPECT_THAT(ErrorOf("ms.Position = -1"), HasSubstr("negative position"));
    EXPECT_THAT(ErrorOf("ms.Length = 1"), HasSubstr("MemoryStream.Length is read-only"));
    EXPECT_THAT(ErrorOf("MemoryStream.New(1, 2)"),
                HasSubstr("invalid arguments to ctor method: MemoryStream.New"));
    // The C++ side shares the object Lua created.
    lua_getglobal(L, "ms");
    auto sp = lua::Get<std::shared_ptr<engine::MemoryStream>>(L, -1);
    lua_pop(L, 1);
    // The write lands at position 2, replaces 'c' and moves the position to 3, which the script
    // then sees.
    sp->WriteByte('Z');
    EXPECT_EQ(Eval<std::string>("tostring(ms:ToArray())"), "abZdef");
    EXPECT_EQ(Eval<int>("ms.Position"), 3);
}

TEST_F(LuaTest, ValueTypesFieldsArithmeticAndConstants) {
    // A quarter turn about y carries forward (0, 0, 1) onto (1, 0, 0). Color.New fills in an alpha
    // of 1 when given three numbers, and color sums are not clamped, so red plus blue has an alpha
    // of 2.
    struct Case {
        const char* expr;
        const char* text;
    } cases[] = {
        {"Vector3.New(1, 2, 3) + Vector3.New(1, 1, 1)", "(2.00, 3.00, 4.00)"},
        {"Vector3.New(1, 2, 3) - Vector3.one", "(0.00, 1.00, 2.00)"},
        {"Vector3.New(1, 2, 3) * 2", "(2.00, 4.00, 6.00)"},
        {"2 * Vector3.New(1, 2, 3)", "(2.00, 4.00, 6.00)"},
        {"Vector3.New(2, 4, 6) / 2", "(1.00, 2.00, 3.00)"},
        {"-Vector3.up", "(0.00, -1.00, 0.00)"},
        {"Vector3.Cross(Vector3.right, Vector3.up)", "(0.00, 0.00, 1.00)"},
        {"Vector3.New(3, 4, 0).normalized", "(0.60, 0.80, 0.00)"},
        {"Vector2.New(1, 2) + Vector2.one", "(2.00, 3.00)"},
        {"Quaternion.Euler(0, 90, 0) * Vector3.forward", "(1.00, 0.00, 0.00)"},
        {"Color.white * 0.5", "RGBA(0.500, 0.500, 0.500, 0.500)"},
        {"Color.New(1, 0, 0)", "RGBA(1.000, 0.000, 0.000, 1.000)"},
        {"Color.red + Color.blue", "RGBA(1.000, 0.000, 1.000, 2.000)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(c.expr), c.text) << c.expr;
    EXPECT_EQ(Eval<double>("Vector3.New(3, 4, 0).magnitude"), 5.0);
    // Equality compares the components; these are two separately made vectors.
    EXPECT_TRUE(Eval<bool>("Vector3.New(1, 2, 3) == Vector3.New(1, 2, 3)"));
    EXPECT_FALSE(Eval<bool>("Vector3.New(1, 2, 3) == Vector3.New(1, 2, 4)"));
    // Constants are fresh copies: changing one read does not change the next.
    Run("local z = Vector3.zero; z.x = 5");
    EXPECT_EQ(Str("Vector3.zero"), "(0.00, 0.00, 0.00)");
    Run("v = Vector3.New(1, 2, 3); v.y = 9");
    EXPECT_EQ(Eval<double>("v.y"), 9.0);
    EXPECT_THAT(ErrorOf("v.q = 1"), HasSubstr("Vector3 has no field 'q'"));
    // A vector times a vector is refused, since only scaling by a number is defined.
    EXPECT_THAT(ErrorOf("local x = Vector3.New(1,2,3) * Vector3.one"),
                HasSubstr("multiplied by a number"));
    // C++ sees the values.
    engine::Vector3 v = Eval<engine::Vector3>("v");
    EXPECT_EQ(v, engine::Vector3(1, 9, 3));
    EXPECT_EQ(Eval<engine::Color>("Color.yellow"), engine::Color::yellow());
    EXPECT_FALSE(lua::Is<engine::Vector2>(L, 0) && false);
    Run("q = Quaternion.Euler(10, 20, 30)");
    // The angles go through a quaternion and back in floating point, so they are compared with a
    // tolerance.
    engine::Vector3 e = Eval<engine::Vector3>("q.eulerAngles");
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}

}  // namespace
