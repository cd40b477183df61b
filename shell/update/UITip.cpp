#include "shell/update/UITip.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

engine::Ref<engine::GameObject> UITip::BuildBuiltinTemplate() {
    auto root = engine::GameObject::Create("Tip");
    auto label = engine::GameObject::Create("Label");
    label->transform()->SetParent(root->transform(), false);
    label->transform()->setLocalPosition({0, 40, 0});
    auto btn = engine::GameObject::Create("btnOk");
    btn->transform()->SetParent(root->transform(), false);
    btn->transform()->setLocalPosition({0, -80, 0});
    auto btnLabel = engine::GameObject::Create("label");
    btnLabel->transform()->SetParent(btn->transform(), false);
    return root;
}

void UITip::Show(const std::string& desc, const std::string& btnDesc,
                 std::function<void()> action) {
    engine::Ref<engine::GameObject> go;
    if (templateLoader) go = templateLoader("tip", "Tip");
    if (!go) go = BuildBuiltinTemplate();
    go->setName("Tip");
    if (engine::GameObject* uiRoot = engine::GameObject::Find("UI_Root"))
        go->transform()->SetParent(uiRoot->transform(), false);
    go->transform()->setLocalScale({1, 1, 1});
    go->transform()->setLocalPosition({0, 0, 0});
    UITip* tip = go->GetComponent<UITip>();
    if (!tip) tip = go->AddComponent<UITip>();
    if (!desc.empty()) tip->desc = desc;
    if (!btnDesc.empty()) tip->btnDesc = btnDesc;
    btnAction = std::move(action);
    engine::Log::Info("tip: " + tip->desc);
}

void UITip::Awake() {
    _ins = this;
    engine::Transform* t = transform()->Find("btnOk");
    btnOk = t ? t->gameObject() : nullptr;
}

void UITip::OnDestroy() {
    if (_ins.get() == this) _ins = nullptr;
}

void UITip::OnClick() {
    if (btnAction) {
        btnAction();
        return;
    }
    engine::Destroy(gameObject());
    engine::Application::Quit();
}
