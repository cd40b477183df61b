// The UI framework for the scripts. One function per class.

#include <lua.hpp>

#include <string>

#include "engine/asset/Atlas.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/ui/UIFont.h"
#include "shell/script/bind/Bind.h"
#include "shell/ui/UIManager.h"

namespace {

// The quoted strings are the names scripts use, so changing one breaks the scripts that call it,
// whatever the C++ side is called. "Instance" is bound through a function, so the pointer is
// fetched when that runs and not fixed at binding time.
void BindUIManager(lua_State* L) {
    using engine::Transform;
    using M = UIManager;
    // Member pointers carry no default arguments, which is why "GetUIAtlas" and "CloseUI" are
    // given one lambda per argument count. "DestroyGo" takes the manager only to be callable like
    // the other methods and ignores it.
    lua::Class<UIManager, engine::Component>(L, "UIManager")
        .staticVar("Instance", [] { return UIManager::_instance; })
        .constant("SOURCE_BAG", UIManager::SOURCE_BAG)
        .constant("SOURCE_FORMATION", UIManager::SOURCE_FORMATION)
        .constant("SOURCE_TIP", UIManager::SOURCE_TIP)
        .constant("SOURCE_OTHER", UIManager::SOURCE_OTHER)
        .method("GetLayer", &M::GetLayer)
        .method("GetBottomLayer", &M::GetBottomLayer)
        .method("GetMainUILayer", &M::GetMainUILayer)
        .method("GetTopLayer", &M::GetTopLayer)
        .method("GetPopLayer", &M::GetPopLayer)
        .method("MakeUIElemnt", &M::MakeUIElemnt)
        .method("MakeUI", &M::MakeUI)
        .method("ShowUIRetLuaIns", &M::ShowUIRetLuaIns)
        .method("ShowUI", &M::ShowUI)
        .method("AddUI", &M::AddUI)
        .method("CreteUILuaIns", &M::CreteUILuaIns)
        .method("GetUIFont", &M::GetUIFont)
        .method(
            "GetUIAtlas", [](M& m, const std::string& name) { return m.GetUIAtlas(name); },
            [](M& m, const std::string& name, bool def) { return m.GetUIAtlas(name, def); })
        .method("GetUI", [](const M& m, const std::string& name) { return m.GetUI(name); })
        .method("GetLuaBaseGUI", &M::GetLuaBaseGUI)
        .method("Destory", &M::Destory)
        .method("HideUI", &M::HideUI)
        .method(
            "CloseUI", [](M& m, const std::string& name) { return m.CloseUI(name); },
            [](M& m, const std::string& name, bool isDestory) {
                // Passes the script's choice on; the one-argument form leaves it to CloseUI.
                return m.CloseUI(name, isDestory);
            })
        .method("DestoryAllPanel", &M::DestoryAllPanel)
        .method("DestroyGo", [](M&, engine::Object* obj) { UIManager::DestroyGo(obj); });
}

}  // namespace

namespace bind {
// Entry point for this file's bindings; a further class would get its own function, called from
// here.
void BindUI(lua_State* L) { BindUIManager(L); }
}  // namespace bind
