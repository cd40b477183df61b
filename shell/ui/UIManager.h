#pragma once
// The panel manager: four fixed layers under "UI_Root", panels made from the templates
// "Prefabs/<name>" and kept in a table by name (a panel exists at most once, whatever layer it
// was first opened on), the Lua instances of their LuaBaseGUI behaviours, fonts, atlases,
// textures and timed callbacks. Lives on the "UI_Root" object of the start scene.

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaHandles.h"
#include "engine/task/Task.h"
#include "engine/ui/UIPanel.h"

namespace engine {
class UIRoot;
class UIFont;
class Atlas;
class Texture2D;
}  // namespace engine

// A pending UIManager.Delay; RemoveDelay stops it.
class DelayHandle : public engine::Object {
public:
    const char* TypeName() const override { return "DelayHandle"; }
    engine::TaskHandle task;
    bool finished() const { return !task || task->finished(); }
};

class UIManager : public engine::Component {
public:
    const char* TypeName() const override { return "UIManager"; }

    // Class constants for the scripts; nothing here reads them.
    static constexpr int SOURCE_BAG = 1;
    static constexpr int SOURCE_FORMATION = 2;
    static constexpr int SOURCE_TIP = 3;
    static constexpr int SOURCE_OTHER = 4;

    enum Layer { layerPop = 0, layerTop = 1, layerMainUI = 2, layerFunction = 3 };
    static constexpr const char* kLayerNames[4] = {"Layer_Pop", "Layer_Top", "Layer_MainUI",
                                                   "Layer_Bottom"};

    static inline engine::Ref<UIManager> _instance;
    static UIManager* Instance() { return _instance ? _instance.get() : nullptr; }

    // Finds "UI_Root", its root component and the four layers; throws without "UI_Root".
    void Awake() override;
    void OnDestroy() override;

    // Layers. An index outside 0..3 throws std::out_of_range.
    engine::Transform* GetLayer(int layer) const;
    engine::Transform* GetPopLayer() const { return GetLayer(layerPop); }
    engine::Transform* GetTopLayer() const { return GetLayer(layerTop); }
    engine::Transform* GetMainUILayer() const { return GetLayer(layerMainUI); }
    engine::Transform* GetBottomLayer() const { return GetLayer(layerFunction); }

    // Panel objects that no table records.
    engine::Ref<engine::GameObject> MakeUIElemnt(const std::string& uiname);
    engine::Ref<engine::GameObject> MakeUI(const std::string& name) { return MakeUIElemnt(name); }
    engine::Ref<engine::GameObject> AddUI(const std::string& uiName, engine::Transform* uiParent);
    // The new object's LuaBaseGUI instance; throws when the template has no LuaBaseGUI.
    lua::Table CreteUILuaIns(const std::string& uiName, engine::Transform* uiParent);

    // The open-panel table.
    engine::GameObject* ShowUI(const std::string& uiname, int layerIndex);
    lua::Table ShowUIRetLuaIns(const std::string& uiname, int layerIndex);
    engine::GameObject* GetUI(const std::string& uiname) const;
    lua::Table GetLuaBaseGUI(const std::string& uiname) const;
    // Deactivates (and with isDestory destroys and forgets) the panel; an unknown name logs
    // "do not find this ui,name = " and gives null; a panel destroyed elsewhere throws.
    engine::GameObject* CloseUI(const std::string& name, bool isDestory = false);
    void HideUI(const std::string& name, bool isDestory) { CloseUI(name, isDestory); }
    void Destory(const std::string& name) { CloseUI(name, true); }
    static void DestroyGo(engine::Object* obj);
    void DestoryAllPanel();
    // Stops every pending Delay and empties the tables, the font copies' included, without
    // touching the objects: for a restart of the scripts, which destroyed what they made.
    void ForgetScriptState();
    std::vector<std::string> GetAllFunPanelNames(bool isFilterUnActive = false) const;

    // Typed variants: the panel's component T (added when missing).
    template <typename T>
    T* OpenUI(const std::string& uiName, Layer layer = layerFunction);
    template <typename T>
    T* AddToTop(const std::string& uiName);
    template <typename T>
    T* GetUI(const std::string& uiName) const {
        engine::GameObject* go = GetUI(uiName);
        return go ? go->GetComponent<T>() : nullptr;
    }
    template <typename T>
    T* MakeUIWidget(const std::string& uiname, engine::Transform* uiparent = nullptr);
    template <typename T>
    engine::GameObject* MakeUIObject(const std::string& uiname,
                                     engine::Transform* uiparent = nullptr) {
        T* c = MakeUIWidget<T>(uiname, uiparent);
        return c ? c->gameObject() : nullptr;
    }

    // Fonts, atlases, textures.
    engine::UIFont* GetUIFont(const std::string& fontname);
    // Null when the resource is missing, is no atlas or fails to load: an error line says which,
    // once per path.
    engine::Ref<engine::Atlas> GetUIAtlas(const std::string& altasName, bool def = true);
    engine::Ref<engine::Texture2D> GetTexture(const std::string& path);
    engine::Ref<engine::Texture2D> GetTextureByDefault(const std::string& path);
    engine::Ref<engine::Texture2D> getCommonImage(const std::string& name);

    // Timed callbacks: after duration + delay seconds of game time.
    engine::Ref<DelayHandle> Delay(float duration, std::function<void()> callBack, float delay = 0);
    engine::Ref<DelayHandle> Delay(float duration, std::function<void(engine::Object*)> callBack,
                                   engine::Object* obj, float delay = 0);
    void RemoveDelay(DelayHandle* handle);

    std::string prefabFolder = "Prefabs";
    engine::Ref<engine::Transform> layerPop_, layerTop_, layerMainUI_, layerBottom_;
    std::array<engine::Ref<engine::Transform>, 4> arr_layers;
    // Function panels (opened on layer 3), in the order they were first opened.
    std::vector<std::pair<std::string, engine::Ref<engine::GameObject>>> funPanelObjDict;
    // Every panel opened by name.
    std::unordered_map<std::string, engine::Ref<engine::GameObject>> stageWiseUIgoDict;
    engine::Ref<engine::UIRoot> uiRoot;

private:
    // The table's object for `name` (possibly destroyed), or a new one placed under `parent`.
    engine::Ref<engine::GameObject> OpenByName(const std::string& name, engine::Transform* parent,
                                               bool funPanel, bool takeLayer);
    void RemoveFunPanel(const std::string& name);
    engine::Ref<DelayHandle> StartDelay(double seconds, std::function<void()> fire);

    std::unordered_map<std::string, engine::Ref<engine::GameObject>> fonts_;
    std::unordered_set<std::string> making_;         // names whose template is being instantiated
    std::unordered_set<std::string> atlasFailures_;  // GetUIAtlas paths already reported
    std::vector<engine::Ref<DelayHandle>> delays_;
};

template <typename T>
T* UIManager::OpenUI(const std::string& uiName, Layer layer) {
    engine::Transform* parent = GetLayer(layer);
    engine::Ref<engine::GameObject> go = OpenByName(uiName, parent, layer == layerFunction, false);
    if (!go) return nullptr;
    go->SetActive(true);
    T* c = go->GetComponent<T>();
    return c ? c : go->AddComponent<T>();
}

template <typename T>
T* UIManager::AddToTop(const std::string& uiName) {
    T* c = OpenUI<T>(uiName, layerTop);
    if (!c) return nullptr;
    if (auto* panel = c->gameObject()->template GetComponent<engine::UIPanel>()) {
        engine::Transform* top = arr_layers[layerTop].get();
        panel->setDepth((top ? top->childCount() : 0) + 1001);
    }
    return c;
}

template <typename T>
T* UIManager::MakeUIWidget(const std::string& uiname, engine::Transform* uiparent) {
    engine::Ref<engine::GameObject> go = MakeUIElemnt(uiname);
    if (!go) return nullptr;
    if (uiparent) {
        go->transform()->SetParent(uiparent);
        go->transform()->setLocalScale({1, 1, 1});
        go->transform()->setLocalPosition({0, 0, 0});
    }
    T* c = go->GetComponent<T>();
    return c ? c : go->AddComponent<T>();
}
