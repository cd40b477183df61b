#pragma once
// Lua classes of the scene: UnityEngine.Object, GameObject, Component, Transform, Time,
// Screen, Application, PlayerPrefs, Input; audio (AudioBind.cpp) and tweens (TweenBind.cpp).
// BindScene binds them all and must run before the toolkit's classes, which derive from
// Component. The surface is listed in docs/scene-api.md.

struct lua_State;

namespace engine::lua_bind {
void BindScene(lua_State* L);
// Parts of BindScene, for states that want only these.
void BindAudio(lua_State* L);
void BindTween(lua_State* L);
}  // namespace engine::lua_bind
