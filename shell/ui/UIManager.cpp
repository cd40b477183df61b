/*
 * Builds UI panels from prefabs, hangs them under the layer transforms that Awake looks up, and
 * shows, hides or destroys them by name. A first ShowUI runs through OpenByName, MakeUIElemnt and
 * Place before the object is activated; later calls find the recorded object and just activate it.
 * Panels opened on layer 3 are also listed in funPanelObjDict, so code that forgets a panel has to
 * update both tables. Making, activating and deactivating a panel can run its scripts, which may
 * call back into the manager, so state is looked up again or moved out around those steps. Font
 * copies, atlas lookups and delayed callbacks keep their own state beside the tables.
 */
#include "shell/ui/UIManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIRoot.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/Logger.h"
#include "shell/script/LuaBaseGUI.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace {

// Gives an empty table both for a null object and for one without a LuaBaseGUI, so ShowUIRetLuaIns
// and GetLuaBaseGUI do not throw for a panel that has none, unlike CreteUILuaIns.
lua::Table InstanceOf(engine::GameObject* go) {
    if (!go) return {};
    LuaBaseGUI* gui = go->GetComponent<LuaBaseGUI>();
    return gui ? gui->LuaInstance() : lua::Table();
}

// Under `parent`, keeping the world placement, then at the parent's origin with unit scale.
void Place(engine::GameObject* go, engine::Transform* parent, bool takeLayer) {
    // Only scale and position are overwritten afterwards; the rotation stays as SetParent left it.
    go->transform()->SetParent(parent, true);
    go->transform()->setLocalScale({1, 1, 1});
    go->transform()->setLocalPosition({0, 0, 0});
    if (takeLayer && parent) go->setLayer(parent->gameObject()->layer());
}

}  // namespace

void UIManager::Awake() {
    _instance = this;
    engine::GameObject* root = engine::GameObject::Find("UI_Root");
    if (!root) throw std::runtime_error("no UI_Root object in the scene");
    uiRoot = root->GetComponent<engine::UIRoot>();
    // The array index is the Layer value, so kLayerNames must keep the order of the enum: index 3,
    // layerFunction, is "Layer_Bottom".
    for (int i = 0; i < 4; ++i) arr_layers[i] = root->transform()->Find(kLayerNames[i]);
    layerPop_ = arr_layers[layerPop];
    layerTop_ = arr_layers[layerTop];
    layerMainUI_ = arr_layers[layerMainUI];
    layerBottom_ = arr_layers[layerFunction];
}

void UIManager::OnDestroy() {
    // The handle's address is the owner key its task was started with, so the tasks are stopped
    // while delays_ still holds the handles.
    for (auto& d : delays_) gameObject()->scene()->tasks().StopOwner(d.get());
    delays_.clear();
    fonts_.clear();
    // Another manager may have taken over in its own Awake; its registration is left alone.
    if (_instance.get() == this) _instance = nullptr;
}

engine::Transform* UIManager::GetLayer(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(arr_layers.size()))
        throw std::out_of_range("layer index " + std::to_string(layer) + " is outside 0..3");
    engine::Transform* t = arr_layers[static_cast<size_t>(layer)].get();
    // A layer that was not found and one destroyed since Awake both come back as null, so callers
    // need a single test.
    return t && !t->destroyed() ? t : nullptr;
}

// With the default folder, the name "Bag" loads "Prefabs/Bag". The result has no parent and is in
// no table; placing and recording it is up to the caller.
engine::Ref<engine::GameObject> UIManager::MakeUIElemnt(const std::string& uiname) {
    engine::Ref<engine::Prefab> prefab = ResManager::Ins()->LoadPrefab(prefabFolder + "/" + uiname);
    if (!prefab) return nullptr;
    std::string error;
    engine::Ref<engine::GameObject> go = engine::Instantiate(*prefab, nullptr, &error);
    if (!go) kLog.Error("UIManager: cannot make {}: {}", uiname, error);
    return go;
}

engine::Ref<engine::GameObject> UIManager::AddUI(const std::string& uiName,
                                                 engine::Transform* uiParent) {
    engine::Ref<engine::GameObject> go = MakeUIElemnt(uiName);
    // Without a live parent the object is still returned, just not placed.
    if (go && uiParent && !uiParent->destroyed()) Place(go.get(), uiParent, true);
    return go;
}

lua::Table UIManager::CreteUILuaIns(const std::string& uiName, engine::Transform* uiParent) {
    engine::Ref<engine::GameObject> go = AddUI(uiName, uiParent);
    if (!go) return {};
    LuaBaseGUI* gui = go->GetComponent<LuaBaseGUI>();
    if (!gui) throw std::runtime_error("the template " + uiName + " has no LuaBaseGUI");
    return gui->LuaInstance();
}

engine::Ref<engine::GameObject> UIManager::OpenByName(const std::string& name,
                                                      engine::Transform* parent, bool funPanel,
                                                      bool takeLayer) {
    // An existing entry wins over the other arguments: a panel first opened on layer 1 and now
    // asked for on layer 3 stays on layer 1 and does not join the function panels. The object
    // returned may already be destroyed, which callers must test.
    if (auto it = stageWiseUIgoDict.find(name); it != stageWiseUIgoDict.end()) {
        return it->second;
    }
    // The new panel's scripts run while it is made; opening the same name from there would make
    // copy after copy.
    if (!making_.insert(name).second) {
        kLog.Error("UIManager: {} is opened again while it is being made", name);
        return nullptr;
    }
    engine::Ref<engine::GameObject> go;
    try {
        go = MakeUIElemnt(name);
    } catch (...) {
        // The name has to leave making_ on failure too, or every later open of it would be refused
        // as a nested one.
        making_.erase(name);
        throw;
    }
    making_.erase(name);
    // A failed creation records nothing, so the next open tries again.
    if (!go) return nullptr;
    Place(go.get(), parent, takeLayer);
    if (funPanel) funPanelObjDict.emplace_back(name, go);
    stageWiseUIgoDict.emplace(name, go);
    return go;
}

engine::GameObject* UIManager::ShowUI(const std::string& uiname, int layerIndex) {
    // Holds its own reference, because SetActive runs scripts that may erase the table entry.
    engine::Ref<engine::GameObject> go;
    if (auto it = stageWiseUIgoDict.find(uiname); it != stageWiseUIgoDict.end()) {
        go = it->second;
        if (!go)
            kLog.Warning(
                "UIManager.ShowUI: the panel {} was destroyed by other code; DestoryAllPanel "
                "clears its entry",
                uiname);
    } else {
        // The layer index matters only for a name not yet in the table; a known panel ignores it,
        // even when it is out of range.
        engine::Transform* layer = GetLayer(layerIndex);
        if (!layer) {
            Logger::LogError("not find layer,layerIndex=" + std::to_string(layerIndex));
            return nullptr;
        }
        go = OpenByName(uiname, layer, layerIndex == layerFunction, true);
    }
    if (!go) return nullptr;  // no template, or the panel was destroyed elsewhere
    go->SetActive(true);
    return go.get();
}

lua::Table UIManager::ShowUIRetLuaIns(const std::string& uiname, int layerIndex) {
    return InstanceOf(ShowUI(uiname, layerIndex));
}

engine::GameObject* UIManager::GetUI(const std::string& uiname) const {
    auto it = stageWiseUIgoDict.find(uiname);
    return it != stageWiseUIgoDict.end() && it->second ? it->second.get() : nullptr;
}

lua::Table UIManager::GetLuaBaseGUI(const std::string& uiname) const {
    return InstanceOf(GetUI(uiname));
}

engine::GameObject* UIManager::CloseUI(const std::string& name, bool isDestory) {
    auto it = stageWiseUIgoDict.find(name);
    if (it == stageWiseUIgoDict.end()) {
        kLog.Info("do not find this ui,name = {}", name);
        return nullptr;
    }
    engine::Ref<engine::GameObject> go = it->second;
    // The entry stays until DestoryAllPanel: the object it names is gone.
    if (!go) throw std::runtime_error("the panel " + name + " was destroyed elsewhere");
    go->SetActive(false);  // runs the panel's scripts, which may change the tables
    // A hidden panel stays in its tables, so the next ShowUI reactivates the same object with its
    // state.
    if (!isDestory) return go.get();
    // Looked up afresh because the scripts run by SetActive may have erased or replaced the entry.
    // If they closed the panel and opened a new one under the same name, the new object's entry
    // must survive.
    if (auto again = stageWiseUIgoDict.find(name);
        again != stageWiseUIgoDict.end() && again->second.get() == go.get()) {
        stageWiseUIgoDict.erase(again);
        RemoveFunPanel(name);
    }
    DestroyGo(go.get());
    return nullptr;
}

void UIManager::RemoveFunPanel(const std::string& name) {
    // The first match is enough: OpenByName appends a name only when the panel table lacks it.
    // Erasing keeps the opening order of the rest.
    auto it = std::find_if(funPanelObjDict.begin(), funPanelObjDict.end(),
                           [&](const auto& e) { return e.first == name; });
    if (it != funPanelObjDict.end()) funPanelObjDict.erase(it);
}

void UIManager::DestroyGo(engine::Object* obj) {
    if (!obj || obj->destroyed()) return;
    // Detached first, so the old parent stops counting it as a child at once; AddToTop derives
    // depths from that count, for example 3 children give 1004.
    if (auto* go = dynamic_cast<engine::GameObject*>(obj))
        go->transform()->SetParent(nullptr, true);
    engine::Destroy(obj);
}

void UIManager::DestoryAllPanel() {
    // Taken out first: destroying runs scripts, which may open panels again.
    auto panels = std::move(stageWiseUIgoDict);
    // A moved-from map has unspecified contents, so it is cleared explicitly before scripts can
    // add to it.
    stageWiseUIgoDict.clear();
    funPanelObjDict.clear();
    // Panels that scripts open during this loop go into the emptied tables and are not destroyed
    // here.
    for (auto& [name, go] : panels)
        if (go) DestroyGo(go.get());
}

void UIManager::ForgetScriptState() {
    for (auto& d : delays_) gameObject()->scene()->tasks().StopOwner(d.get());
    delays_.clear();
    stageWiseUIgoDict.clear();
    funPanelObjDict.clear();
    fonts_.clear();
    // A name left in here would make OpenByName refuse that panel after the restart.
    // atlasFailures_ is kept, so paths already reported stay quiet.
    making_.clear();
}

std::vector<std::string> UIManager::GetAllFunPanelNames(bool isFilterUnActive) const {
    std::vector<std::string> names;
    // Unfiltered, the names of destroyed panels are listed too; the filter drops them along with
    // the inactive ones.
    for (const auto& [name, go] : funPanelObjDict)
        if (!isFilterUnActive || (go && go->activeSelf())) names.push_back(name);
    return names;
}

engine::UIFont* UIManager::GetUIFont(const std::string& fontname) {
    // A cached copy that has been destroyed fails the second test, and a new one is made and
    // stored over it.
    if (auto it = fonts_.find(fontname); it != fonts_.end() && it->second)
        return it->second->GetComponent<engine::UIFont>();
    engine::Ref<engine::Prefab> prefab;
    if (AppConst::DebugMode) {
        prefab = engine::Resources::Load<engine::Prefab>("Prefabs/Fonts/" + fontname);
        if (!prefab) throw std::runtime_error("no font template Prefabs/Fonts/" + fontname);
    } else {
        if (!AssetbundleManager::Ins)
            throw std::runtime_error("no bundle manager for font " + fontname);
        engine::Ref<engine::AssetBundle> bundle =
            AssetbundleManager::Ins->GetAssetBundle("prefabs/fonts/" + fontname);
        if (!bundle) throw std::runtime_error("no font bundle prefabs/fonts/" + fontname);
        prefab = engine::RefCast<engine::Prefab>(bundle->mainAsset());
        if (!prefab)
            throw std::runtime_error("the font bundle prefabs/fonts/" + fontname +
                                     " holds no template");
    }
    // A template's components exist on a copy: one inactive copy per font, kept under the manager.
    std::string error;
    engine::Ref<engine::GameObject> holder = engine::Instantiate(*prefab, transform(), &error);
    if (!holder) throw std::runtime_error("font template " + fontname + ": " + error);
    holder->SetActive(false);
    fonts_[fontname] = holder;
    engine::UIFont* font = holder->GetComponent<engine::UIFont>();
    if (!font) throw std::runtime_error("the font template " + fontname + " has no UIFont");
    return font;
}

engine::Ref<engine::Atlas> UIManager::GetUIAtlas(const std::string& altasName, bool def) {
    std::string path = def ? "Atlas/" + altasName : altasName;
    std::string why;
    try {
        if (auto atlas = engine::Resources::Load<engine::Atlas>(path)) return atlas;
        why = "no atlas Resources/" + path;
    } catch (const std::exception& e) {
        why = e.what();  // kept unless the file is an atlas template after all
    }
    // An exception here is swallowed so that the reason from the first attempt is the one logged.
    // Reporting stops after 256 distinct paths; further failures just return null.
    try {
        if (auto prefab = engine::Resources::Load<engine::Prefab>(path)) {
            if (auto atlas = prefab->GetAtlas()) return atlas;
            why = "the template Resources/" + path + " names no atlas";
        }
    } catch (const std::exception&) {
    }
    // Once per path: a script may ask again every frame.
    if (atlasFailures_.size() < 256 && atlasFailures_.insert(path).second)
        kLog.Error("UIManager.GetUIAtlas: {}", why);
    return nullptr;
}

engine::Ref<engine::Texture2D> UIManager::GetTexture(const std::string& path) {
    return ResManager::Ins()->GetTexture(path);
}
engine::Ref<engine::Texture2D> UIManager::GetTextureByDefault(const std::string& path) {
    return GetTexture("Textures/" + path);
}
engine::Ref<engine::Texture2D> UIManager::getCommonImage(const std::string& name) {
    return GetTexture("Textures/common/discrete/" + name);
}

namespace {
// Both parameters are taken by value: the coroutine outlives the call that starts it, and
// references would dangle after the wait.
engine::Task RunDelay(double seconds, std::function<void()> fire) {
    co_await engine::Seconds{seconds};
    fire();
}
}  // namespace

engine::Ref<DelayHandle> UIManager::StartDelay(double seconds, std::function<void()> fire) {
    // Finished handles are pruned only here, which keeps the list from growing with every delay
    // ever started.
    std::erase_if(delays_, [](const engine::Ref<DelayHandle>& d) { return d->finished(); });
    auto handle = engine::MakeRef<DelayHandle>();
    // The handle owns the task, so RemoveDelay stops just this one; the manager's destruction
    // stops them all.
    handle->task = gameObject()->scene()->tasks().Start(RunDelay(seconds, std::move(fire)),
                                                        handle.get(), "UIManager.Delay");
    delays_.push_back(handle);
    return handle;
}

engine::Ref<DelayHandle> UIManager::Delay(float duration, std::function<void()> callBack,
                                          float delay) {
    // The two times are summed into one wait: duration 1.5 with delay 0.5 fires once, after 2
    // seconds.
    return StartDelay(static_cast<double>(duration) + delay, [callBack] {
        if (callBack) callBack();
    });
}

engine::Ref<DelayHandle> UIManager::Delay(float duration,
                                          std::function<void(engine::Object*)> callBack,
                                          engine::Object* obj, float delay) {
    // The reference is held until the callback has run, but it does not prevent the object from
    // being destroyed meanwhile, so callbacks must allow for that.
    engine::Ref<engine::Object> keep(obj);
    return StartDelay(static_cast<double>(duration) + delay, [callBack, keep] {
        if (callBack) callBack(keep.get());
    });
}

// Null and finished handles are ignored, so a script may call this late or twice. The handle
// itself is not taken out of delays_ here.
void UIManager::RemoveDelay(DelayHandle* handle) {
    if (!handle || handle->finished()) return;
    gameObject()->scene()->tasks().StopOwner(handle);
}
