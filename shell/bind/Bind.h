#pragma once
// The Lua binding tables of the shell's classes, one function per subsystem. BindAll calls
// them in order; the launcher hands it to LuaManager, which runs it once the state is open.

struct lua_State;

namespace bind {
void BindBoot(lua_State* L);       // GameStart, AppConst, Global
void BindNet(lua_State* L);        // NetMessage, Game.NetManager
void BindAssets(lua_State* L);     // ResManager, engine textures, text assets, bundles
void BindResources(lua_State* L);  // ResourceManager
void BindUpdate(lua_State* L);     // CompressionHelper, FightToLua
void BindPlatform(lua_State* L);   // GameConfig, MyColor, SDKCommon, PayUtil
void BindScript(lua_State* L);     // LuaBaseGUI, LuaBridge.*
void BindUI(lua_State* L);         // UIManager, UIHelper, ...
void BindAnim(lua_State* L);       // EffectData, ActionPlayer, ...
void BindEngine(lua_State* L);     // the engine's and the toolkit's own classes
// Every one of the above, in that order (the launcher sets Wiring::bindShell to it;
// tools/lua-api calls it).
void BindAll(lua_State* L);
// Forgets what the scripts made through the above that outlives their scene objects (the
// launcher sets Wiring::resetShell to it; LuaManager runs it when the scripts restart).
void ResetScriptState();
}  // namespace bind
