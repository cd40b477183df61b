/*
 * Gives Lua the startup component and two groups of static settings. Entries bound by address
 * refer to the C++ member itself, while those behind a lambda run it on each read and have no
 * setter. The two groups hold no per-object data, so empty local structs serve as the types they
 * are registered under.
 */
#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/boot/GameStart.h"
#include "shell/env/AppConst.h"
#include "shell/env/Global.h"

namespace bind {

void BindBoot(lua_State* L) {
    lua::Class<GameStart, engine::Component>(L, "GameStart")
        .method("PayCallBack", &GameStart::PayCallBack);

    // A local type is enough, as it only serves as a template argument and as what the constructor
    // builds; the values stay in AppConst's static members.
    struct AppConstTag {};  // static class: "New" gives an empty instance, as the scripts expect
    lua::Class<AppConstTag>(L, "AppConst")
        .ctor<>()
        .staticVar("DebugMode", &AppConst::DebugMode)
        .staticVar("LuaBundleMode", &AppConst::LuaBundleMode)
        .staticVar("AppName", [] { return AppConst::AppName; })
        .staticVar("ExtName", [] { return AppConst::ExtName; })
        .staticVar("AssetDir", [] { return AppConst::AssetDir; })
        .staticVar("PlaySpeed", &AppConst::PlaySpeed)
        .staticVar("Version", &AppConst::Version)
        .staticVar("RemoteVersion", &AppConst::RemoteVersion)
        .staticVar("IsShowFps", &AppConst::IsShowFps)
        .staticVar("channel", &AppConst::channel)
        .staticVar("osDir", &AppConst::osDir)
        .staticVar("AppRoot", [] { return AppConst::AppRoot(); })
        .staticVar("WebUrl", [] { return AppConst::WebUrl(); })
        .staticVar("NetAvailable", [] { return AppConst::NetAvailable(); })
        .staticVar("IsWifi", [] { return AppConst::IsWifi(); })
        .staticVar("LuaByteMode", [] { return AppConst::LuaByteMode; })
        .staticVar("GameFrameRate", [] { return AppConst::GameFrameRate; });

    // A tag of its own, not AppConstTag again, because lua::Class is a template on the type and
    // these are two separate Lua classes.
    struct GlobalTag {};
    lua::Class<GlobalTag>(L, "Global")
        .ctor<>()
        .staticMethod("GetHeroCardOffY", &Global::GetHeroCardOffY)
        .staticVar("isUseThirdLogin", &Global::isUseThirdLogin)
        .staticVar("DEFAULT_HEIGHT", &Global::DEFAULT_HEIGHT)
        .staticVar("ManualHeight", &Global::ManualHeight)
        .staticVar("ManualWidth", &Global::ManualWidth)
        .staticVar("SystemTimeMs", &Global::SystemTimeMs)
        .staticVar("SystemBeginTimer", &Global::SystemBeginTimer);
}

}  // namespace bind
