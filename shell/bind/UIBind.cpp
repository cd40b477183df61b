// The UI framework for the scripts: the panel manager, the list scroller and its cells, the
// buttons and small widgets, and the UI, transform and path helpers. Callback variables read back
// the Lua function that was stored (nil for none or for one set from C++).

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "shell/bind/Bind.h"
#include "shell/net/NetMessage.h"
#include "shell/script/LuaBaseGUI.h"
#include "shell/ui/AlphaTweenLoop.h"
#include "shell/ui/Bezier.h"
#include "shell/ui/LuaLoopScrollItem.h"
#include "shell/ui/MyButtonPlaySound.h"
#include "shell/ui/SimpleButton.h"
#include "shell/ui/TransformHelper.h"
#include "shell/ui/UIHelper.h"
#include "shell/ui/UILuaScroller.h"
#include "shell/ui/UIManager.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace {

// Gives Lua access to the panel manager, widget lookups, list scrollers, small widgets, transform
// helpers and curve paths. BindUI runs one helper per area on the same state. Thin lambdas adapt
// C++ to Lua where a plain pointer won't do: for nil or left-out arguments, for enums passed as
// integers and for properties kept behind getters and setters. Small templates build the adapters
// that the name lookups share.
void BindUIManager(lua_State* L) {
    using engine::Transform;
    using M = UIManager;
    // Instance reads the _instance field at the time of access, so a script sees whichever manager
    // is current, or none. GetUIAtlas and CloseUI have two forms because a member pointer carries
    // no default arguments; the short form leaves the second value to C++. DestroyGo is static in
    // C++ and ignores the manager it is called on.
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
                // The caller's own flag is passed on; the form above leaves that choice to C++.
                return m.CloseUI(name, isDestory);
            })
        .method("DestoryAllPanel", &M::DestoryAllPanel)
        .method("DestroyGo", [](M&, engine::Object* obj) { UIManager::DestroyGo(obj); });
}

// ---------------------------------------------------------------------------------------
// UIHelper: every lookup by name also takes a nil name or none (the object itself).
template <typename R>
auto ByName(R* (*f)(Transform*, const std::string&)) {
    // A std::string parameter has no way to express nil, so the name is an optional and nil
    // becomes "". GetLabel(t, nil) therefore ends in the same call as GetLabel(t). The function
    // pointer is captured by value because the lambda outlives this call.
    return [f](Transform* t, std::optional<std::string> name) { return f(t, name.value_or("")); };
}
// Adapter for a lookup called with the transform alone. It is registered next to the ByName form
// of the same function, so both argument counts work.
template <typename R>
auto Self(R* (*f)(Transform*, const std::string&)) {
    // Passes the same empty name that ByName uses for nil, which keeps the two forms equivalent.
    return [f](Transform* t) { return f(t, ""); };
}
// The counterpart of ByName for lookups that start from a GameObject instead of a Transform. R is
// deduced from the function pointer, so the script gets the exact component type that the lookup
// returns.
template <typename R>
auto GoByName(R* (*f)(GameObject*, const std::string&)) {
    // As in ByName, nil and "" lead to the same call.
    return
        [f](GameObject* go, std::optional<std::string> name) { return f(go, name.value_or("")); };
}
// The counterpart of Self for a GameObject. The four templates are separate because the parameter
// type in the function pointer has to match exactly.
template <typename R>
auto GoSelf(R* (*f)(GameObject*, const std::string&)) {
    return [f](GameObject* go) { return f(go, ""); };
}

void BindUIHelper(lua_State* L) {
    using H = UIHelper;
    // A lookup registered through ByName and Self, or GoByName and GoSelf, accepts a missing name.
    // Those bound directly, such as GetTextureInGo, GetLabelInGo and AddLuaScroller, have no such
    // adapter and need all the arguments of their C++ signature. When adding a lookup, register
    // both adapters so that it behaves like its neighbours.
    lua::Class<UIHelper>(L, "UIHelper")
        .ctor<>()
        .staticMethod("GetUIWidget", ByName(&H::GetUIWidget), Self(&H::GetUIWidget))
        .staticMethod("GetTexture", ByName(&H::GetTexture), Self(&H::GetTexture))
        .staticMethod("GetLabel", ByName(&H::GetLabel), Self(&H::GetLabel))
        .staticMethod("GetSimpleBtn", ByName(&H::GetSimpleBtn), Self(&H::GetSimpleBtn))
        .staticMethod("GetUIInput", ByName(&H::GetUIInput), Self(&H::GetUIInput))
        .staticMethod("GetPanel", ByName(&H::GetPanel), Self(&H::GetPanel))
        .staticMethod("GetLuaBaseGUI", ByName(&H::GetLuaBaseGUI), Self(&H::GetLuaBaseGUI))
        .staticMethod(
            "GetLuaTable",
            [](Transform* t, std::optional<std::string> n) {
                // GetLuaTable is written out by hand because ByName fits functions that return a
                // pointer to a component. The handling of a nil name is the same.
                return H::GetLuaTable(t, n.value_or(""));
            },
            [](Transform* t) { return H::GetLuaTable(t, ""); })
        .staticMethod("GetScrollView", ByName(&H::GetScrollView), Self(&H::GetScrollView))
        .staticMethod("GetLuaScroller", ByName(&H::GetLuaScroller), Self(&H::GetLuaScroller))
        .staticMethod("AddLuaScroller", &H::AddLuaScroller)
        .staticMethod("GetLuaLoopScrollItem", ByName(&H::GetLuaLoopScrollItem),
                      Self(&H::GetLuaLoopScrollItem))
        .staticMethod("AddLuaLoopScrollItem", &H::AddLuaLoopScrollItem)
        .staticMethod("GetSprite", ByName(&H::GetSprite), Self(&H::GetSprite))
        .staticMethod("GetBoxCollider", ByName(&H::GetBoxCollider), Self(&H::GetBoxCollider))
        .staticMethod(
            "Instantiate",
            [](engine::Object* go, Transform* parent) { return H::Instantiate(go, parent); },
            [](engine::Object* go) { return H::Instantiate(go, nullptr); })
        .staticMethod("GetTextureInGo", &H::GetTextureInGo)
        .staticMethod("GetTextureInTransform", &H::GetTextureInTransform)
        .staticMethod("FindTextureInGo", GoByName(&H::FindTextureInGo), GoSelf(&H::FindTextureInGo))
        .staticMethod("FindTextureInTransform", ByName(&H::FindTextureInTransform),
                      Self(&H::FindTextureInTransform))
        .staticMethod("GetLabelInTransform", &H::GetLabelInTransform)
        .staticMethod("FindLabelInTransform", ByName(&H::FindLabelInTransform),
                      Self(&H::FindLabelInTransform))
        .staticMethod("GetLabelInGo", &H::GetLabelInGo)
        .staticMethod("FindLabelInGo", GoByName(&H::FindLabelInGo), GoSelf(&H::FindLabelInGo))
        .staticMethod("GetSpriteInGo", GoByName(&H::GetSpriteInGo), GoSelf(&H::GetSpriteInGo))
        .staticMethod("GetBoxColliderInGo", GoByName(&H::GetBoxColliderInGo),
                      GoSelf(&H::GetBoxColliderInGo))
        .staticMethod("UncompressString", [](NetMessage& msg) { return H::UncompressString(msg); })
        .staticMethod("DOLocalPath",
                      [](Transform* t, std::vector<Vector3> path, float duration, int resolution) {
                          // The path is a vector of its own, built from the script's argument, so
                          // it can be moved on without a second copy.
                          return H::DOLocalPath(t, std::move(path), duration, resolution);
                      });
}

// ---------------------------------------------------------------------------------------
void BindScroller(lua_State* L) {
    using S = UILuaScroller;
    // Cell size, gap, data length and base cell go through setter functions, so a script's
    // assignment runs the scroller's own code instead of writing a field. ScrollPanel, ScrollView
    // and currentCellIndex have getters alone; to move the list, a script calls methods such as
    // setPosition.
    lua::Class<S, engine::Component>(L, "UILuaScroller")
        .method("Reset", &S::Reset)
        .method("resetCurrent", &S::resetCurrent)
        .method("ClearShow", &S::ClearShow)
        .method("resetScrollPositon", &S::resetScrollPositon)
        .method("setPosition", &S::setPosition)
        .var(
            "BaseCellGo", [](const S& s) { return s.BaseCellGo(); },
            [](S& s, GameObject* go) { s.setBaseCellGo(go); })
        .var(
            "CellHeight", [](const S& s) { return s.CellHeight(); },
            [](S& s, int v) { s.setCellHeight(v); })
        .var(
            "CellGap", [](const S& s) { return s.CellGap(); }, [](S& s, int v) { s.setCellGap(v); })
        .var(
            "DataListLen", [](const S& s) { return s.DataListLen(); },
            [](S& s, int v) { s.setDataListLen(v); })
        .var("ScrollPanel", [](const S& s) { return s.ScrollPanel(); })
        .var("ScrollView", [](const S& s) { return s.ScrollView(); })
        .var("currentCellIndex", [](const S& s) { return s.currentCellIndex(); });

    using I = LuaLoopScrollItem;
    // The base named here, LuaBridgeBehaviour, is registered by BindScript and not by BindUI, so
    // both are needed for a full set of classes. Awake, Start and OnDestroy are registered again
    // so that they run on the LuaLoopScrollItem type.
    lua::Class<I, LuaBridge::LuaBridgeBehaviour>(L, "LuaLoopScrollItem")
        .method("Awake", [](I& i) { i.Awake(); })
        .method("Start", [](I& i) { i.Start(); })
        .method("OnDestroy", [](I& i) { i.OnDestroy(); })
        .method("BindLua", &I::BindLua)
        .method("SetIndex", &I::SetIndex)
        .method("OnCentered", &I::OnCentered)
        .var("IsBinding", [](const I& i) { return i.IsBinding(); });
}

// ---------------------------------------------------------------------------------------
void BindWidgets(lua_State* L) {
    using B = SimpleButton;
    // enable has two forms: with one flag the colour choice is left to C++, with two the script
    // makes it. The textures, scale and enPress are bound as fields, while action goes through
    // setAction.
    lua::Class<B, engine::Component>(L, "SimpleButton")
        .method(
            "enable", [](B& b, bool v) { b.enable(v); },
            [](B& b, bool v, bool color) { b.enable(v, color); })
        .method("refresh", &B::refresh)
        .method("setState", &B::setState)
        .method("SetImageScale", &B::SetImageScale)
        .var("pressTexture", &B::pressTexture)
        .var("normalTexture", &B::normalTexture)
        .var("scale", &B::scale)
        .var("enPress", &B::enPress)
        .var(
            "param",
            [](const B& b) {
                // param is a std::any that C++ code may fill with some other type. The pointer
                // form of any_cast returns null on an empty any or a different type, where the
                // reference form would throw.
                const lua::Ref* r = std::any_cast<lua::Ref>(&b.param);
                // An empty Ref stands for "nothing a script stored here", so a value of another
                // type set from C++ is not exposed.
                return r ? *r : lua::Ref();
            },
            [](B& b, lua::Ref v) {
                // An empty Ref is not stored: the any would then count as holding a value.
                // Resetting it means that has_value() is false after a script clears param.
                if (v) b.param = std::move(v);
                else b.param.reset();
            })
        .var(
            "action", [](const B& b) { return b.action(); },
            [](B& b, std::function<void()> fn) { b.setAction(std::move(fn)); });

    using P = MyButtonPlaySound;
    // SoundName goes through setSoundName, so use it and not a raw field when extending this
    // class. The string is taken by value and moved, which spares a copy.
    lua::Class<P, engine::Component>(L, "MyButtonPlaySound")
        .var("IsCloseSound", &P::IsCloseSound)
        .var("tabSound", &P::tabSound)
        .var(
            "SoundName", [](const P& p) { return p.SoundName(); },
            [](P& p, std::string v) { p.setSoundName(std::move(v)); });

    using A = AlphaTweenLoop;
    // The callback is a std::function stored in the object. Assigning an empty one drops the
    // earlier callback together with whatever it held.
    lua::Class<A, engine::Component>(L, "AlphaTweenLoop")
        .method("reset", &A::reset)
        .var("speed", &A::speed)
        .var("min", &A::min)
        .var("canPlay", &A::canPlay)
        .var(
            "onAlphCallback", [](const A& a) { return a.onAlphCallback; },
            [](A& a, std::function<void()> fn) { a.onAlphCallback = std::move(fn); });
}

// ---------------------------------------------------------------------------------------
void BindTransformHelper(lua_State* L) {
    using T = TransformHelper;
    using At = T::Attach;
    // Lua passes the side as an integer, while the helpers want the enum. The cast does no range
    // check, so scripts should pass the values of TransformHelper.Attach: Attach.top is 3 and
    // becomes the At whose value is 3. The lambdas below copy this converter because they outlive
    // the function.
    auto side = [](int v) { return static_cast<At>(v); };
    // The numbers in the Attach list are written out here, not cast from the C++ enum as
    // FunctionTag is in GameConfig. Since side() casts the same numbers back, the list must be
    // kept in step with T::Attach by hand. The attach functions have several forms so that a
    // script can leave out the side or the offset.
    lua::Class<T>(L, "TransformHelper")
        .ctor<>()
        .staticMethod("Top2Screen", &T::Top2Screen)
        .staticMethod("Bottom2Screen", &T::Bottom2Screen)
        .staticMethod("SetTransformX", &T::SetTransformX)
        .staticMethod("SetTransformY", &T::SetTransformY)
        .staticMethod("SetTransformZ", &T::SetTransformZ)
        .staticMethod("SetTransformLocalX", &T::SetTransformLocalX)
        .staticMethod("SetTransformLocalY", &T::SetTransformLocalY)
        .staticMethod("SetTransformLocalZ", &T::SetTransformLocalZ)
        .staticMethod("SetTransformLocalAngle", &T::SetTransformLocalAngle)
        .staticMethod("AddTransformLocalY", &T::AddTransformLocalY)
        .staticMethod("AddTransformLocalX", &T::AddTransformLocalX)
        .staticMethod("SetRectTransformAnchoredPositionX", &T::SetRectTransformAnchoredPositionX)
        .staticMethod("SetRectTransformAnchoredPositionY", &T::SetRectTransformAnchoredPositionY)
        .staticMethod("CopyVectoer", &T::CopyVectoer)
        .staticMethod("ConvertLeftTopToCenter", &T::ConvertLeftTopToCenter)
        .staticMethod(
            "AttachToTarget",
            [](engine::UIWidget* i, engine::UIWidget* t) { T::AttachToTarget(i, t); },
            [side](engine::UIWidget* i, engine::UIWidget* t, int type) {
                // Here the script chooses the side and the offset is left to C++. The form above
                // leaves out both.
                T::AttachToTarget(i, t, side(type));
            },
            [side](engine::UIWidget* i, engine::UIWidget* t, int type, float off) {
                T::AttachToTarget(i, t, side(type), off);
            })
        .staticMethod(
            "EyesToTarget", [](engine::UIWidget* i, engine::UIWidget* t) { T::EyesToTarget(i, t); },
            [side](engine::UIWidget* i, engine::UIWidget* t, int type) {
                T::EyesToTarget(i, t, side(type));
            },
            [side](engine::UIWidget* i, engine::UIWidget* t, int type, int off) {
                // The offset is an int here, while AttachToTarget and AttachToPoint take a float.
                T::EyesToTarget(i, t, side(type), off);
            })
        .staticMethod(
            "AttachToPoint", [](engine::UIWidget* i, Vector2 p) { T::AttachToPoint(i, p); },
            [side](engine::UIWidget* i, Vector2 p, int type) {
                // The point is a Vector2 passed by value, so the widget is placed against a
                // position and not against a second widget.
                T::AttachToPoint(i, p, side(type));
            },
            [side](engine::UIWidget* i, Vector2 p, int type, float off) {
                T::AttachToPoint(i, p, side(type), off);
            })
        .enumeration("Attach", {{"left", 1}, {"right", 2}, {"top", 3}, {"bottom", 4}});
}

void BindBezier(lua_State* L) {
    // The four constructor arguments are the points p0 to p3, which stay open to scripts as
    // fields. GetPointAtTime needs a curve object, while CreatePath is static and is called on the
    // class.
    lua::Class<Bezier>(L, "Bezier")
        .ctor<Vector3, Vector3, Vector3, Vector3>()
        .method("GetPointAtTime", &Bezier::GetPointAtTime)
        .staticMethod("CreatePath", &Bezier::CreatePath)
        .var("p0", &Bezier::p0)
        .var("p1", &Bezier::p1)
        .var("p2", &Bezier::p2)
        .var("p3", &Bezier::p3);
}

}  // namespace

namespace bind {
// Entry point for the UI classes. Each helper registers its own set, and none names a class of
// another helper as its base. A helper that isn't called here leaves its classes out of Lua.
void BindUI(lua_State* L) {
    BindUIManager(L);
    BindUIHelper(L);
    BindScroller(L);
    BindWidgets(L);
    BindTransformHelper(L);
    BindBezier(L);
}
}  // namespace bind
