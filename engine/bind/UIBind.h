#pragma once
// Lua classes of the UI toolkit: UIRoot, UIPanel, UIWidget, UISprite, UITexture, UILabel,
// UIInput, UIScrollView, UIDragScrollView, UIEventListener, BoxCollider, UIAtlas, Font,
// UICamera and UITools (see docs/ui.md).

struct lua_State;

namespace engine::lua_bind {
void BindUI(lua_State* L);
// UITest: synthetic taps, drags, keys and text for the next frame, and screenshots, so that a
// script can drive and check the UI headless (bound in debug runs only).
void BindUITest(lua_State* L);
}  // namespace engine::lua_bind
