#pragma once
// The message codec as the scripts see it (NetMessage), on its own: the game client binds it
// with the rest of the network surface (BindNet), and gameserver's Lua mode binds only this.

struct lua_State;

namespace bind {
void BindNetMessage(lua_State* L);
}  // namespace bind
