/*
 * Finds, adds and copies UI objects on behalf of scripts. The typed getters run through Lookup,
 * which has Locate resolve the path and then asks the object found for the component. That gives
 * two different failures: a null start or a bad path throws, while an object that lacks the
 * component yields null, which the caller has to check. GetLuaTable stays out of this route and
 * answers every miss with an empty table.
 */
#include "shell/ui/UIHelper.h"

#include <stdexcept>

#include "engine/asset/Instantiate.h"
#include "engine/tween/Tweening.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIWidget.h"
#include "shell/net/NetMessage.h"
#include "shell/script/LuaBaseGUI.h"
#include "shell/ui/LuaLoopScrollItem.h"
#include "shell/ui/SimpleButton.h"
#include "shell/ui/UILuaScroller.h"
#include "shell/update/CompressionHelper.h"

using engine::GameObject;
using engine::Transform;

namespace {
// Must run before Locate: a null object has no transform to read, so Locate's own null check would
// come too late.
Transform* Of(GameObject* go) {
    if (!go) throw std::invalid_argument("object is null");
    return go->transform();
}
}  // namespace

// The null check comes before the empty name, so Locate(t, "") also serves as a plain check of t.
// For "a/b" the error quotes the whole path and the object the search began at, not the step that
// failed.
Transform* UIHelper::Locate(Transform* t, const std::string& name) {
    if (!t) throw std::invalid_argument("transform is null");
    if (name.empty()) return t;
    Transform* found = t->Find(name);
    if (!found)
        throw std::invalid_argument("no child \"" + name + "\" under " + t->gameObject()->name());
    return found;
}

engine::UIWidget* UIHelper::GetUIWidget(Transform* t, const std::string& n) {
    return Lookup<engine::UIWidget>(t, n);
}
engine::UITexture* UIHelper::GetTexture(Transform* t, const std::string& n) {
    return Lookup<engine::UITexture>(t, n);
}
engine::UILabel* UIHelper::GetLabel(Transform* t, const std::string& n) {
    return Lookup<engine::UILabel>(t, n);
}
SimpleButton* UIHelper::GetSimpleBtn(Transform* t, const std::string& n) {
    return Lookup<SimpleButton>(t, n);
}
engine::UIInput* UIHelper::GetUIInput(Transform* t, const std::string& n) {
    return Lookup<engine::UIInput>(t, n);
}
engine::UIPanel* UIHelper::GetPanel(Transform* t, const std::string& n) {
    return Lookup<engine::UIPanel>(t, n);
}
LuaBaseGUI* UIHelper::GetLuaBaseGUI(Transform* t, const std::string& n) {
    return Lookup<LuaBaseGUI>(t, n);
}
engine::UIScrollView* UIHelper::GetScrollView(Transform* t, const std::string& n) {
    return Lookup<engine::UIScrollView>(t, n);
}
UILuaScroller* UIHelper::GetLuaScroller(Transform* t, const std::string& n) {
    return Lookup<UILuaScroller>(t, n);
}
LuaLoopScrollItem* UIHelper::GetLuaLoopScrollItem(Transform* t, const std::string& n) {
    return Lookup<LuaLoopScrollItem>(t, n);
}
engine::UISprite* UIHelper::GetSprite(Transform* t, const std::string& n) {
    return Lookup<engine::UISprite>(t, n);
}
engine::BoxCollider* UIHelper::GetBoxCollider(Transform* t, const std::string& n) {
    return Lookup<engine::BoxCollider>(t, n);
}
engine::UISprite* UIHelper::GetSpriteInGo(GameObject* go, const std::string& n) {
    return GetSprite(Of(go), n);
}
engine::BoxCollider* UIHelper::GetBoxColliderInGo(GameObject* go, const std::string& n) {
    return GetBoxCollider(Of(go), n);
}
engine::UITexture* UIHelper::GetTextureInGo(GameObject* go) {
    return Lookup<engine::UITexture>(Of(go), "");
}
engine::UITexture* UIHelper::GetTextureInTransform(Transform* rect) {
    return Lookup<engine::UITexture>(rect, "");
}
engine::UILabel* UIHelper::GetLabelInGo(GameObject* go) {
    return Lookup<engine::UILabel>(Of(go), "");
}
engine::UILabel* UIHelper::GetLabelInTransform(Transform* rect) {
    return Lookup<engine::UILabel>(rect, "");
}
// Takes the same route as GetTexture: the child has to exist, but one without a texture still
// gives null instead of throwing.
engine::UITexture* UIHelper::FindTextureInGo(GameObject* go, const std::string& n) {
    return GetTexture(Of(go), n);
}
engine::UITexture* UIHelper::FindTextureInTransform(Transform* t, const std::string& n) {
    return GetTexture(t, n);
}
engine::UILabel* UIHelper::FindLabelInGo(GameObject* go, const std::string& n) {
    return GetLabel(Of(go), n);
}
engine::UILabel* UIHelper::FindLabelInTransform(Transform* t, const std::string& n) {
    return GetLabel(t, n);
}

// Calls Find directly because Locate would throw; a null transform gives an empty table too.
lua::Table UIHelper::GetLuaTable(Transform* t, const std::string& name) {
    if (!t) return {};
    Transform* at = name.empty() ? t : t->Find(name);
    if (!at) return {};
    auto* gui = at->gameObject()->GetComponent<LuaBaseGUI>();
    return gui ? gui->LuaInstance() : lua::Table{};
}

UILuaScroller* UIHelper::AddLuaScroller(Transform* t) {
    // Called only to reject a null transform; with an empty name there is no search that could
    // fail.
    Locate(t, "");
    if (auto* s = t->gameObject()->GetComponent<UILuaScroller>()) return s;
    return t->gameObject()->AddComponent<UILuaScroller>();
}

// Calling this again returns the same item with its binding intact. A newly added one starts
// unbound, so it ignores SetIndex until BindLua is called.
LuaLoopScrollItem* UIHelper::AddLuaLoopScrollItem(Transform* t) {
    Locate(t, "");
    if (auto* s = t->gameObject()->GetComponent<LuaLoopScrollItem>()) return s;
    return t->gameObject()->AddComponent<LuaLoopScrollItem>();
}

engine::Ref<GameObject> UIHelper::Instantiate(engine::Object* go, Transform* parentTransform) {
    // The binding names the call before the text ("UIHelper.Instantiate: ..."), as for every
    // bound call.
    if (!go || go->destroyed()) throw std::invalid_argument("the template is nil");
    std::string error;
    // Copied without a parent first; `error` brings back the reason when there is no copy, and an
    // empty reason gets the general text below.
    engine::Ref<GameObject> copy = engine::Instantiate(go, nullptr, &error);
    if (!copy)
        throw std::runtime_error("cannot copy " + go->name() + ": " +
                                 (error.empty() ? "not a template or a scene object" : error));
    if (parentTransform) {
        Transform* t = copy->transform();
        // Keeping the world placement rewrites the local values, so scale and position have to be
        // set after this call or they would be overwritten. The local rotation is not reset: an
        // unturned copy put under a parent turned 90 degrees about z keeps a local turn of -90.
        t->SetParent(parentTransform, true);
        t->setLocalScale({1, 1, 1});
        t->setLocalPosition({0, 0, 0});
    }
    return copy;
}

std::string UIHelper::UncompressString(NetMessage& msg) {
    return CompressionHelper::UncompressString(msg.ReadString());
}

// The points are joined by straight lines, so a curve has to be sampled beforehand, for instance
// by Bezier::CreatePath: with num = 4 it gives the points at t = 0.25, 0.5, 0.75 and 1.
engine::PathTweener* UIHelper::DOLocalPath(Transform* target, std::vector<engine::Vector3> path,
                                           float duration, int resolution) {
    return engine::DOLocalPath(target, std::move(path), duration, engine::PathType::Linear,
                               engine::PathMode::Full3D, resolution);
}
