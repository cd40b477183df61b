// GameConfig, MyColor, SDKCommon and PayUtil for the scripts. Native failures thrown by the SDK
// calls surface as Lua errors of the calling script ("SDKCommon.Login: ...").

#include <stdexcept>
#include <tuple>

#include "engine/lua/Binder.h"
#include "engine/lua/DictView.h"
#include "shell/bind/Bind.h"
#include "shell/env/GameConfig.h"
#include "shell/env/MyColor.h"
#include "shell/platform/PayUtil.h"
#include "shell/platform/SDKCommon.h"

namespace {

// Publishes game settings, colours and the platform and payment calls to Lua. Each helper here
// fills in class tables on the given state, and BindPlatform runs all three helpers. Most settings
// are registered by address, so a script works on the same C++ static that native code uses. Where
// access has to go through a function, a getter and setter pair stands in for the address. The SDK
// and payment entries are plain static functions, which a script calls on the class without
// creating an object.
void BindGameConfig(lua_State* L) {
    using G = GameConfig;
    using Tag = G::FunctionTag;
    // isFunOpen is overloaded, and a bare &G::isFunOpen would be ambiguous, so lua::overload picks
    // the Tag form and the int form. ip, port and curServerId are function pairs, which keeps
    // script writes going through setIp, setPort and setCurServerId. FunctionTag takes its numbers
    // from the C++ enum by cast, so renumbering the enum needs no change here, but a new tag stays
    // invisible to scripts until it is added to the list.
    lua::Class<G>(L, "GameConfig")
        .ctor<>()
        .staticMethod("defaultBrown", &G::defaultBrown)
        .staticMethod("getStarLvColor", &G::getStarLvColor)
        .staticMethod("GetQualityColorUint", &G::GetQualityColorUint)
        .staticMethod("GetQualityColorName", &G::GetQualityColorName)
        .staticMethod("isFunOpen", lua::overload<Tag>(&G::isFunOpen),
                      lua::overload<int>(&G::isFunOpen))
        .staticVar("isCheckResource", &G::isCheckResource)
        .staticVar("isLocalTest", &G::isLocalTest)
        .staticVar("isLoadLocalCsv", &G::isLoadLocalCsv)
        .staticVar("rechargeUrl", &G::rechargeUrl)
        .staticVar("_port", &G::_port)
        .staticVar("version", &G::version)
        .staticVar("standard_version", &G::standard_version)
        .staticVar("vesion_limit", &G::vesion_limit)
        .staticVar("downloadUrl", &G::downloadUrl)
        .staticVar("version_test", &G::version_test)
        .staticVar("qq", &G::qq)
        .staticVar("qqQun", &G::qqQun)
        .staticVar("useGm", &G::useGm)
        .staticVar("sendQueCd", &G::sendQueCd)
        .staticVar("jumpFight", &G::jumpFight)
        .staticVar("compress", &G::compress)
        .staticVar("showFps", &G::showFps)
        .staticVar("imageDecode", &G::imageDecode)
        .staticVar("fightPreLoadEffect", &G::fightPreLoadEffect)
        .staticVar("BUTTON_SOUND_DEFAULT", &G::BUTTON_SOUND_DEFAULT)
        .staticVar("BUTTON_SOUND_MAIN", &G::BUTTON_SOUND_MAIN)
        .staticVar("BUTTON_SOUND_CLOSE", &G::BUTTON_SOUND_CLOSE)
        .staticVar("BUTTON_SOUND_TAB", &G::BUTTON_SOUND_TAB)
        .staticVar("GetScreenHightDeuRatio", &G::GetScreenHightDeuRatio)
        .staticVar("g_fElementScaleRatio", &G::g_fElementScaleRatio)
        .staticVar("g_fScaleX", &G::g_fScaleX)
        .staticVar("g_fScaleY", &G::g_fScaleY)
        .staticVar("standSize", &G::standSize)
        // A live view (docs/binding.md, "Dictionaries"): nil empties the one table isFunOpen reads.
        .staticVar(
            "FunStateDict",
            [L] { return lua::DictView(L, &G::FunStateDict, "GameConfig.FunStateDict"); },
            [L](const lua::Ref& v) {
                // The value arrives as a raw lua::Ref so that nil can reach AssignDict as well as
                // a table. Both closures keep the L they were registered with, so a new Lua state
                // needs its own registration.
                lua::AssignDict(L, &G::FunStateDict, v, "GameConfig.FunStateDict");
            })
        .staticVar(
            "ip", [] { return G::ip(); }, [](const std::string& v) { G::setIp(v); })
        .staticVar(
            "port", [] { return G::port(); }, [](int v) { G::setPort(v); })
        .staticVar(
            "curServerId", [] { return G::curServerId(); }, [](int v) { G::setCurServerId(v); })
        .staticReadonly("GREEN", &G::GREEN)
        .staticReadonly("GREEN2", &G::GREEN2)
        .staticReadonly("YELLOW", &G::YELLOW)
        .staticReadonly("Gray2", &G::Gray2)
        .enumeration("FunctionTag", {{"arena", static_cast<int>(Tag::arena)},
                                     {"biwu", static_cast<int>(Tag::biwu)},
                                     {"shilianta", static_cast<int>(Tag::shilianta)},
                                     {"star_hero", static_cast<int>(Tag::star_hero)}});
}

void BindMyColor(lua_State* L) {
    // R, G, B and A are bound to the fields of the colour. Value is computed by c.Value() at each
    // read and has no setter, so it follows a change to a channel, and a script alters a colour
    // through the channels.
    lua::Class<MyColor>(L, "MyColor")
        .ctor<int, int, int, int>()
        .staticMethod("Make", &MyColor::Make)
        .staticMethod("Make2", &MyColor::Make2)
        .var("R", &MyColor::R)
        .var("G", &MyColor::G)
        .var("B", &MyColor::B)
        .var("A", &MyColor::A)
        .var("Value", [](const MyColor& c) { return c.Value(); });
}

void BindSdk(lua_State* L) {
    // The functions are bound by pointer, so their C++ signatures decide what a script must pass.
    // Changing a parameter there changes the Lua call too.
    lua::Class<SDKCommon>(L, "SDKCommon")
        .ctor<>()
        .staticMethod("Init", &SDKCommon::Init)
        .staticMethod("Login", &SDKCommon::Login)
        .staticMethod("Logout", &SDKCommon::Logout)
        .staticMethod("Pay", &SDKCommon::Pay)
        .staticMethod("Release", &SDKCommon::Release)
        .staticMethod("Exit", &SDKCommon::Exit)
        .staticMethod("EnterPlatform", &SDKCommon::EnterPlatform)
        .staticMethod("ZJPay", &SDKCommon::ZJPay)
        .staticMethod("SetRoleData", &SDKCommon::SetRoleData)
        .staticMethod("PayCommon", &SDKCommon::PayCommon)
        .staticMethod("TrackEvent", &SDKCommon::TrackEvent);
    // PayUtil is a class of its own in Lua: its Init and Pay are separate from the SDKCommon
    // entries of the same names.
    lua::Class<PayUtil>(L, "PayUtil")
        .ctor<>()
        .staticMethod("Init", &PayUtil::Init)
        .staticMethod("Pay", &PayUtil::Pay);
}

}  // namespace

namespace bind {
// The one function here with external linkage; the helpers sit in an unnamed namespace and are
// reached through it. A new helper has to be called from here, or its class never appears in Lua.
void BindPlatform(lua_State* L) {
    BindGameConfig(L);
    BindMyColor(L);
    BindSdk(L);
}
}  // namespace bind
