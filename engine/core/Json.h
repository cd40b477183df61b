#pragma once
// The one way content JSON becomes a RapidJSON document: parsed without recursion (RapidJSON's
// iterative mode) and refused beyond a nesting depth, so a file of a million "[" neither
// overflows the stack while parsing nor hands a tree too deep to walk to the code reading it.

#include <atomic>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace engine::json {

// Deepest nesting of arrays and objects accepted (content.json_max_depth).
inline constexpr int kDefaultMaxDepth = 1000;
void SetMaxDepth(int depth);
int MaxDepth();

// False with `error` ("offset N: what is wrong", or "nested deeper than N levels") when `text`
// is not JSON or nests too deeply; `doc` is then null.
bool Parse(rapidjson::Document& doc, std::string_view text, std::string* error = nullptr);

}  // namespace engine::json
