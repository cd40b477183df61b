/*
 * Shows the closing message of a failed start-up and handles its single button. Show obtains the
 * tree from the template or BuildFallback, fills in the texts, stores the action and records the
 * failure in StartupStatus, without waiting for a click. Awake publishes the tip through _ins and
 * routes clicks on "btnOk" to OnClick, which runs the stored action or quits.
 */
#include "shell/update/UITip.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UILabel.h"
#include "shell/env/StartupStatus.h"
#include "shell/update/UpdateRegistry.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

namespace {
engine::UILabel* LabelAt(engine::Transform* root, std::string_view path) {
    engine::Transform* t = root->Find(path);
    return t ? t->gameObject()->GetComponent<engine::UILabel>() : nullptr;
}
}  // namespace

// The names "Label", "btnOk" and "label" must stay in step with the paths used by Awake, label()
// and buttonLabel(), which search this tree just as they search a template's.
engine::Ref<engine::GameObject> UITip::BuildFallback() {
    auto root = engine::GameObject::Create("Tip");
    auto label = engine::GameObject::Create("Label");
    label->transform()->SetParent(root->transform(), false);
    label->AddComponent<engine::UILabel>()->setText(
        "A new version is available, please install it");
    auto btn = engine::GameObject::Create("btnOk");
    btn->transform()->SetParent(root->transform(), false);
    btn->transform()->setLocalPosition({0, -90, 0});
    auto btnLabel = engine::GameObject::Create("label");
    btnLabel->transform()->SetParent(btn->transform(), false);
    btnLabel->AddComponent<engine::UILabel>()->setText("OK");
    return root;
}

void UITip::Show(const std::string& desc, const std::string& btnDesc,
                 std::function<void()> action) {
    engine::GameObject* uiRoot = engine::GameObject::Find("UI_Root");
    engine::Transform* parent = uiRoot ? uiRoot->transform() : nullptr;
    engine::Ref<engine::GameObject> go = InstantiateStartupTemplate("tip", "Tip", parent);
    if (!go) {
        go = BuildFallback();
        if (parent) go->transform()->SetParent(parent, false);
    }
    go->setName("Tip");
    go->transform()->setLocalScale({1, 1, 1});
    go->transform()->setLocalPosition({0, 0, 0});
    UITip* tip = go->GetComponent<UITip>();
    if (!tip) tip = go->AddComponent<UITip>();
    // An empty text keeps the wording the tree came with, here and for the button.
    if (engine::UILabel* l = tip->label(); l && !desc.empty()) l->setText(desc);
    if (engine::UILabel* l = tip->buttonLabel(); l && !btnDesc.empty()) l->setText(btnDesc);
    tip->btnAction = std::move(action);
    // Read back from the label, so that the log and the status carry the text on display even when
    // desc was empty.
    std::string text = tip->label() ? tip->label()->text() : desc;
    kLog.Info("tip: {}", text);
    // Every tip of the start-up ends it (its button quits or does nothing): a run that ends by
    // itself then exits non-zero with this line last.
    StartupStatus::Fail("start-up stopped on the tip \"" + text + "\"");
}

void UITip::Awake() {
    _ins = this;
    engine::Transform* t = transform()->Find("btnOk");
    btnOk = t ? t->gameObject() : nullptr;
    if (btnOk)
        engine::UIEventListener::Get(btnOk)->onClick = [this](engine::GameObject*) { OnClick(); };
}

void UITip::OnDestroy() {
    // An older tip must not withdraw a newer one that has replaced it in _ins.
    if (_ins.get() == this) _ins = nullptr;
}

engine::UILabel* UITip::label() const { return LabelAt(transform(), "Label"); }
engine::UILabel* UITip::buttonLabel() const { return LabelAt(transform(), "btnOk/label"); }

void UITip::OnClick() {
    // With an action set, the tip is not closed and the program does not quit here; both are left
    // to the action.
    if (btnAction) {
        btnAction();
        return;
    }
    engine::Destroy(gameObject());
    engine::Application::Quit();
}
