#pragma once
// A check of TOML text before toml++ reads it. toml++ 3.x classifies a non-ASCII character it
// meets where TOML expects whitespace, syntax or a bare token through tables whose switches end
// in __builtin_unreachable() for most code points below U+04A0 ("é" among them): undefined
// behaviour on a hand-edited settings.toml or pack.toml. TOML allows non-ASCII text only inside
// strings and comments, so refusing it elsewhere first costs no valid file but one rare kind: a
// multi-line basic string whose line-ending backslash is followed, after the skipped
// whitespace, by a non-ASCII character (toml++ reaches the same tables there).

#include <string>
#include <string_view>

namespace engine::io {

// "" when toml++ may read `text`; otherwise "LINE: what is wrong" (lines count from 1).
std::string TomlTextProblem(std::string_view text);

}  // namespace engine::io
