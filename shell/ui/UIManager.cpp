#include "shell/ui/UIManager.h"

#include <stdexcept>

#include "engine/core/Transform.h"
#include "engine/ui/UIRoot.h"

void UIManager::Awake() {
    _instance = this;
    engine::GameObject* root = engine::GameObject::Find("UI_Root");
    if (!root) throw std::runtime_error("no UI_Root object in the scene");
    uiRoot = root->GetComponent<engine::UIRoot>();
    const char* names[4] = {"Layer_Pop", "Layer_Top", "Layer_MainUI", "Layer_Bottom"};
    for (int i = 0; i < 4; ++i) {
        engine::Transform* t = root->transform()->Find(names[i]);
        arr_layers[i] = t;
    }
    layerPop_ = arr_layers[0];
    layerTop_ = arr_layers[1];
    layerMainUI_ = arr_layers[2];
    layerBottom_ = arr_layers[3];
}

engine::Transform* UIManager::GetLayer(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(arr_layers.size()))
        throw std::out_of_range("layer index " + std::to_string(layer) + " outside 0..3");
    return arr_layers[layer].get();
}
