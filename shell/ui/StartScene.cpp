#include "shell/ui/StartScene.h"

#include "engine/core/Transform.h"
#include "engine/ui/UIRoot.h"
#include "shell/ui/ScreenFit.h"
#include "shell/ui/UIManager.h"
#include "shell/ui/UIRootExtend.h"

namespace StartScene {

engine::Ref<engine::GameObject> BuildUIRoot(int screenWidth, int screenHeight) {
    auto uiRoot = engine::GameObject::Create("UI_Root");
    uiRoot->setLayer(kUILayer);
    // UIRootExtend settles the height once it runs; the start-up panel is laid out before that.
    uiRoot->AddComponent<engine::UIRoot>()->manualHeight =
        ScreenFit::ManualHeightFor(screenWidth, screenHeight);
    for (const char* layer : UIManager::kLayerNames) {
        auto go = engine::GameObject::Create(layer);
        go->setLayer(kUILayer);
        go->transform()->SetParent(uiRoot->transform(), false);
    }
    uiRoot->AddComponent<UIManager>();
    uiRoot->AddComponent<UIRootExtend>();
    return uiRoot;
}

}  // namespace StartScene
