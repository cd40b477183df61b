/*
 * Binds the engine's scene, UI and download classes into the given Lua state.
 */
#include "engine/lua/bind/DownloadBind.h"
#include "engine/lua/bind/SceneBind.h"
#include "engine/lua/bind/UIBind.h"
#include "shell/script/bind/Bind.h"

namespace bind {

void BindEngine(lua_State* L) {
    engine::lua_bind::BindScene(L);
    engine::lua_bind::BindUI(L);
    lua::bind::BindDownload(L);
}

}  // namespace bind
