#pragma once
// The panel manager: four fixed layers under "UI_Root", panels made from templates and kept
// in a table by name, the Lua instances of their behaviours, fonts, atlases, textures and
// timed callbacks. Lives on the "UI_Root" object of the start scene.

#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class UIRoot;
}

class UIManager : public engine::Component {
public:
    const char* TypeName() const override { return "UIManager"; }

    static constexpr int SOURCE_BAG = 1;
    static constexpr int SOURCE_FORMATION = 2;
    static constexpr int SOURCE_TIP = 3;
    static constexpr int SOURCE_OTHER = 4;

    enum Layer { layerPop = 0, layerTop = 1, layerMainUI = 2, layerFunction = 3 };

    static inline engine::Ref<UIManager> _instance;
    static UIManager* Instance() { return _instance ? _instance.get() : nullptr; }

    void Awake() override;

    engine::Transform* GetLayer(int layer) const;

    std::string prefabFolder = "Prefabs";
    engine::Ref<engine::Transform> layerPop_, layerTop_, layerMainUI_, layerBottom_;
    std::array<engine::Ref<engine::Transform>, 4> arr_layers;
    engine::Ref<engine::UIRoot> uiRoot;
};
