// The protocol's string literals: escapes, and bytes that are not UTF-8 replaced so that a
// client can read every message.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/debug/Json.h"

TEST(DebuggerJson, QuoteKeepsOnlyWellFormedUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string text, quoted;
    } cases[] = {
        {"a\"b\\c\n\x01", "\"a\\\"b\\\\c\\n\\u0001\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x83\x8F", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x83\x8F\""},
        {"\xF8\x80\x80", "\"" + r + r + r + "\""},  // no lead byte past F4
        {"\xFF\xBF\xBF", "\"" + r + r + r + "\""},
        {"\xE0\x80\x80", "\"" + r + r + r + "\""},          // overlong
        {"\xED\xA0\x80", "\"" + r + r + r + "\""},          // surrogate
        {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // past U+10FFFF
        {"\xC3", "\"" + r + "\""},                          // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(lua::debug::json::Quote(c.text), c.quoted) << c.text;
}
