#pragma once
// Lua values as JSON and back, for tools that show or change what scripts hold.
//
// To JSON (ValueToJson): nil null; booleans; numbers (an integral one below 2^53 as an integer,
// NaN and infinities as the strings "nan", "inf", "-inf"); strings (invalid UTF-8 replaced by
// U+FFFD, cut after `maxStringBytes` with "…" added); int64 as an integer. Everything else is an
// object whose "type" names it:
//   {"type": "Vector3", "x": 1, "y": 2, "z": 0}        Vector2, Vector3, Quaternion (x y z w),
//                                                     Color (r g b a)
//   {"type": "GameObject", "path": "UI_Root/Panel"}   a scene object; a component adds its
//   {"type": "UILabel", "path": "UI_Root/Panel/title"} class; another engine object its "name"
//   {"type": "Game.NetManager"}                       a bound plain object
//   {"type": "ByteArray", "length": 12}
//   {"type": "table", "length": 3, "entries": {"1": .., "name": ..}, "more": 40}
//       one level of a table: up to `maxTableEntries` entries (string and number keys), nested
//       tables by their length only; "more" counts what was left out
//   {"type": "function"}, {"type": "thread"}, {"type": "userdata"} (or its metatable's __name)
// A destroyed engine object is null, as scripts see it.
//
// From JSON (PushJson): the reverse for what a script could write: null nil, booleans,
// numbers (integers beyond 2^53 as int64), strings, arrays and objects as tables, except that an
// object shaped like `like` (the value the variable holds now) becomes that kind: a value type
// takes its fields from the object (the others kept from `like`), and {"path": P} (with "type"
// for a component) is the object at that path.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;

namespace engine {
class GameObject;
}

namespace engine::inspect {

using JsonAllocator = rapidjson::MemoryPoolAllocator<>;

// Object names, paths and tags are cut far beyond any real one: content chooses them.
inline constexpr size_t kNameBytes = 16384;

struct ValueLimits {
    size_t maxStringBytes = 4096;
    size_t maxTableEntries = 32;
};

// The value at `idx` as JSON (allocated from `alloc`). Raises no Lua error.
rapidjson::Value ValueToJson(lua_State* L, int idx, const ValueLimits& limits,
                             JsonAllocator& alloc);

// A JSON string of `text` made valid UTF-8 (bad bytes become U+FFFD) and cut after `max` bytes
// with "…" added: names and texts come from content.
rapidjson::Value TextJson(std::string_view text, size_t max, JsonAllocator& alloc);

// Pushes `json` as a Lua value. `like` is the stack index of the value it replaces (0: none).
// False, with nothing pushed and `error` set, for what no script could write (an object
// path that names nothing, a value type's unknown field, nesting deeper than 32).
bool PushJson(lua_State* L, const rapidjson::Value& json, int like, std::string& error);

// JSON text of a value; `pretty` indents it.
std::string JsonText(const rapidjson::Value& json, bool pretty);

}  // namespace engine::inspect
