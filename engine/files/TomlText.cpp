#include "engine/files/TomlText.h"

#include <vector>

namespace engine::io {

namespace {

bool NonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// A quote opens a string only where TOML expects a key or a value (at a line's start, after the
// key's "=", in a table header, after a dot of a dotted key, after "[", "{" or "," in an array or
// inline table); elsewhere toml++ reads it as part of a bare token and classifies every
// character up to the token's end, so a non-ASCII one there is refused.
std::string TomlTextProblem(std::string_view s) {
    enum class In { Key, Value, Array, Table };  // Table: an inline table's keys
    std::vector<In> nest{In::Key};
    bool opens = true;  // a string may start here
    size_t i = 0, line = 1;
    if (s.starts_with("\xEF\xBB\xBF")) i = 3;  // toml++ skips a byte-order mark
    auto fail = [&](const char* what) { return std::to_string(line) + ": " + what; };
    auto at = [&](size_t k, std::string_view t) { return s.substr(k, t.size()) == t; };
    // Past a closing delimiter of a multi-line string, which may take up to two more quotes.
    auto closeMulti = [&](char q) {
        i += 3;
        for (int extra = 0; extra < 2 && i < s.size() && s[i] == q; ++extra) ++i;
    };
    auto keys = [&] { return nest.back() == In::Key || nest.back() == In::Table; };
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line, ++i;
            if (nest.size() == 1) nest.back() = In::Key, opens = true;
        } else if (Space(c)) {
            ++i;
        } else if (c == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if ((c == '\'' || c == '"') && opens) {
            bool multi = at(i, c == '"' ? "\"\"\"" : "'''");
            std::string_view close = c == '"' ? "\"\"\"" : "'''";
            i += multi ? 3 : 1;
            while (i < s.size() && !(multi ? at(i, close) : s[i] == c || s[i] == '\n')) {
                if (s[i] == '\n') {
                    ++line, ++i;
                } else if (s[i] == '\\' && c == '"') {
                    // toml++ asks whether what follows a backslash (after the whitespace a
                    // line-ending backslash skips) is whitespace.
                    size_t j = i + 1;
                    while (multi && j < s.size() && (Space(s[j]) || s[j] == '\n'))
                        if (s[j++] == '\n') ++line;
                    if (j < s.size() && NonAscii(s[j]))
                        return fail("a non-ASCII character after a backslash in a string");
                    i = j == i + 1 && j < s.size() && s[j] != '\n' ? j + 1 : j;
                } else {
                    ++i;
                }
            }
            if (i < s.size() && s[i] != '\n') multi ? closeMulti(c) : void(++i);
            opens = false;
        } else if (NonAscii(c)) {
            return fail("a non-ASCII character outside a string or comment");
        } else {
            ++i;
            if (c == '=' && keys()) {
                if (nest.back() == In::Key) nest.back() = In::Value;
                else nest.push_back(In::Value);  // an inline table's value
                opens = true;
            } else if ((c == '[' || c == '.') && nest.back() == In::Key) {
                opens = true;  // a table header or a dotted key
            } else if (c == '.' && nest.back() == In::Table) {
                opens = true;
            } else if (c == '[' && opens && !keys()) {
                nest.push_back(In::Array);
            } else if (c == '{' && opens && !keys()) {
                nest.push_back(In::Table);
            } else if (c == ',' && nest.size() > 1) {
                if (nest.back() == In::Value) nest.pop_back();  // back to the inline table
                opens = true;
            } else if ((c == ']' || c == '}') && nest.size() > 1) {
                if (nest.back() == In::Value) nest.pop_back();
                if (nest.size() > 1) nest.pop_back();
                opens = false;
            } else {
                opens = false;
            }
        }
    }
    return "";
}

}  // namespace engine::io
