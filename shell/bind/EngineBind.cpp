/*
 * Registers the engine's scene, UI and download classes, and runs all the subsystem binders in
 * sequence.
 */
#include "engine/bind/DownloadBind.h"
#include "engine/bind/SceneBind.h"
#include "engine/bind/UIBind.h"
#include "shell/bind/Bind.h"
#include "shell/env/AppConst.h"

namespace bind {

void BindEngine(lua_State* L) {
    engine::lua_bind::BindScene(L);
    engine::lua_bind::BindUI(L);
    // DebugMode is read once, here, so turning it on later adds no test bindings.
    if (AppConst::DebugMode) engine::lua_bind::BindUITest(L);
    lua::bind::BindDownload(L);
}

void BindAll(lua_State* L) {
    BindBoot(L);
    BindNet(L);
    BindAssets(L);
    BindResources(L);
    BindUpdate(L);
    BindPlatform(L);
    BindScript(L);
    BindUI(L);
    BindAnim(L);
    BindEngine(L);
}

}  // namespace bind
