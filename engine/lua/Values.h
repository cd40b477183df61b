#pragma once
// The layer's built-in classes: Vector2, Vector3, Quaternion, Color and MemoryStream.

struct lua_State;

namespace lua::bind {
void OpenValues(lua_State* L);
void OpenMemoryStream(lua_State* L);
}  // namespace lua::bind
