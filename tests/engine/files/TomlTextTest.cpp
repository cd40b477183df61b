#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <string>

#include "engine/files/TomlText.h"

using engine::io::TomlTextProblem;

namespace {

struct Case {
    const char* text;
    bool accepted;
    size_t line;  // of the problem, when refused
};

// Every refused case but the backslash one is a TOML error anyway; each of them made toml++
// reach its unreachable branch when it was handed the text.
const Case kCases[] = {
    {"k = \"\xC3\xA9t\xC3\xA9\"\n", true, 0},
    {"k = '\xC3\xA9'\n", true, 0},
    {"k = \"\"\"\xC3\xA9\n\xD0\xB6\"\"\"\n", true, 0},
    {"k = '''\xC3\xA9'''\n", true, 0},
    {"# \xC3\xA9\nk = 1 # \xD0\xB6\n", true, 0},
    {"\"\xC3\xA9\" = 1\n[a.\"\xC3\xA9\"]\n", true, 0},
    {"k = \"a\\u00e9\\\\\" # \\\xC3\xA9\n", true, 0},
    {"k = \"\"\"a\"\"\"\"\"\nj = \"\xC3\xA9\"\n", true, 0},
    {"\xEF\xBB\xBFk = 1\n", true, 0},
    {"k = \"\\\"\xC3\xA9\"\n", true, 0},
    {"\xC3\xA9t\xC3\xA9 = 1\n", false, 1},
    {"a = 1\nk = [1, \xC3\xA9]\n", false, 2},
    {"k = 1\xC3\xA9\n", false, 1},
    {"k = 19\xC3\xA9-01-01\n", false, 1},
    {"k = \"x\"\xC3\xA9\n", false, 1},
    {"k = 'x\n\xC3\xA9 = 2\n", false, 2},
    {"k = \"\"\"\\\xC3\xA9\"\"\"\n", false, 1},
    {"k = \"\"\"a \\\n\n  \xC3\xA9\"\"\"\n", false, 3},
    {"k = \"\"\"a \\ \xC3\xA9\"\"\"\n", false, 1},
    {"k = 0Gp'p\xC3\xA9'\n", false, 1},
    {"k = 1='\xC3\xA9'\n", false, 1},
    {"k = 1.'\xC3\xA9'\n", false, 1},
    {"a = [ # c\n  '\xC3\xA9',\n  \"\xD0\xB6\" ]\n", true, 0},
    {"t = { a.'\xC3\xA9' = 1, b = [\"\xC3\xA9\", {c = '\xC3\xA9'}] }\n", true, 0},
    {"[a.\"\xC3\xA9\"]\n[[b.'\xC3\xA9']]\nk=\"\xC3\xA9\"\n", true, 0},
};

}  // namespace

TEST(TomlTextTest, NonAsciiOnlyWhereTomlAllowsIt) {
    for (const Case& c : kCases) {
        std::string problem = TomlTextProblem(c.text);
        EXPECT_EQ(problem.empty(), c.accepted) << c.text << " -> " << problem;
        if (!c.accepted) {
            EXPECT_TRUE(problem.starts_with(std::to_string(c.line) + ": ")) << c.text << problem;
        }
    }
}

// Every text the check lets through is parsed by toml++; in the sanitizer build an unreachable
// branch reached there stops the test. Each character goes in at every position of documents
// that use each kind of string, comment and value.
TEST(TomlTextTest, WhatPassesNeverReachesTheLibrarysUnreachableBranches) {
    const std::string docs[] = {
        "[game]\nhost = \"a \\\" b\" # c\nport = 3\n",
        "k = \"\"\"x \\\n  y\"\"\"\nl = '''z'''\nm = 'w'\n",
        "a = [1, 2.5, true]\nb = { c = 1979-05-27T07:32:00Z }\n",
        "t = { a.\"b\" = 'c', d = [\"e\", {f = 1}] }\n[g.'h']\ni = 0x1F\n",
    };
    const char* chars[] = {"\xC3\xA9", "\xD0\xB6", "\xE2\x80\x83", "\xE4\xB8\xAD", "\xC2\xA0"};
    size_t parsed = 0, refused = 0;
    for (const std::string& doc : docs)
        for (const char* ch : chars)
            for (size_t at = 0; at <= doc.size(); ++at) {
                std::string text = doc.substr(0, at) + ch + doc.substr(at);
                if (!TomlTextProblem(text).empty()) {
                    ++refused;
                    continue;
                }
                ++parsed;
                try {
                    (void)toml::parse(std::string_view(text), std::string_view("sweep.toml"));
                } catch (const toml::parse_error&) {
                }
            }
    EXPECT_GT(parsed, 100u);
    EXPECT_GT(refused, 100u);
}
