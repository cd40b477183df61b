#pragma once
// Lua classes of the scene: Engine.Object, GameObject, Component, Transform, Time,
// Screen, Application, PlayerPrefs, Input; audio (AudioBind.cpp) and tweens (TweenBind.cpp).
// BindScene binds them all; the toolkit's classes derive from its Component (bases are
// looked up when used, so the order of binding does not matter). The surface is listed in
// docs/scene-api.md.

struct lua_State;

namespace engine::lua_bind {
void BindScene(lua_State* L);
// Parts of BindScene, for states that want only these.
void BindAudio(lua_State* L);
void BindTween(lua_State* L);
}  // namespace engine::lua_bind
