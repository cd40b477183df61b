#include "shell/update/UIProgressPanel.h"

#include <charconv>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/boot/AppConst.h"
#include "shell/update/HotUpdate.h"

namespace {
engine::GameObject* Child(engine::Transform* root, std::string_view path) {
    engine::Transform* t = root ? root->Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

engine::Ref<engine::GameObject> AddChild(engine::GameObject* parent, const std::string& name) {
    auto go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
}
}  // namespace

engine::Ref<engine::GameObject> UIProgressPanel::BuildBuiltinTemplate() {
    auto root = engine::GameObject::Create("UIProgressPanel");
    AddChild(root.get(), "bg");
    AddChild(root.get(), "labelWarn")->transform()->setLocalPosition({0, 60, 0});
    AddChild(root.get(), "labelVersion")->transform()->setLocalPosition({0, -420, 0});
    auto barBg = AddChild(root.get(), "barBg");
    barBg->transform()->setLocalPosition({-242.5f, 0, 0});
    AddChild(barBg.get(), "bar");
    AddChild(barBg.get(), "flag")->transform()->setLocalPosition({8, 26, 0});
    auto input = AddChild(root.get(), "inputWebUrl");
    input->transform()->setLocalPosition({0, -120, 0});
    AddChild(input.get(), "btnOk")->transform()->setLocalPosition({200, 0, 0});
    return root;
}

void UIProgressPanel::Show() {
    engine::Ref<engine::GameObject> go;
    if (templateLoader) go = templateLoader("uiprogresspanel", "UIProgressPanel");
    if (!go) go = BuildBuiltinTemplate();
    go->setName("UIProgress");
    if (engine::GameObject* uiRoot = engine::GameObject::Find("UI_Root"))
        go->transform()->SetParent(uiRoot->transform(), false);
    go->transform()->setLocalScale({1, 1, 1});
    go->transform()->setLocalPosition({0, 0, 0});
    if (!go->GetComponent<UIProgressPanel>()) go->AddComponent<UIProgressPanel>();
}

void UIProgressPanel::Awake() {
    _ins = this;
    engine::Transform* root = transform();
    if (engine::GameObject* bg = Child(root, "bg")) {
        float s = bgHeight > 0 ? static_cast<float>(engine::Screen::height) / bgHeight : 1.0f;
        bg->transform()->setLocalScale({s, s, 1});
    }
    lblInfo = Child(root, "labelWarn");
    lblVersion = Child(root, "labelVersion");
    textureBar = Child(root, "barBg/bar");
    textureFlag = Child(root, "barBg/flag");
    SetVersion("10000");
    IsShowURL(HotUpdate::IsSetUrl);
}

void UIProgressPanel::OnDestroy() {
    if (_ins.get() == this) _ins = nullptr;
}

void UIProgressPanel::SetProgress(const std::string& str) { infoText = str; }

void UIProgressPanel::SetProgress(int cur, int max, const std::string& info, bool isShowNum) {
    if (max < cur) max = cur;
    infoText = isShowNum ? info + std::to_string(cur) + "/" + std::to_string(max) : info;
    float f;
    if (max > 0) {
        f = static_cast<float>(cur) * barWidth / static_cast<float>(max);
    } else {
        // Nothing to measure (an update of empty files): the work is done, show it full.
        engine::Log::Warning("progress with a maximum of 0: bar shown full");
        f = barWidth;
    }
    if (textureFlag) textureFlag->transform()->setLocalPosition({f + 8, 26, 0});
    barFillWidth = static_cast<int>(f);
}

void UIProgressPanel::SetVersion(const std::string& version) {
    if (version.empty()) return;
    int v = 0;
    auto [p, ec] = std::from_chars(version.data(), version.data() + version.size(), v);
    if (ec != std::errc() || p != version.data() + version.size()) {
        engine::Log::Error("not a version number: \"" + version + "\"");
        return;
    }
    versionText = "version: " + std::to_string(v / 10000) + "." +
                  std::to_string(v / 1000 - v / 10000 * 10) + "." + std::to_string(v % 1000);
    AppConst::Version = AssetbundleManager::streamingAssetMode ? "99999" : version;
}

void UIProgressPanel::IsShowURL(bool show) {
    inputURL = Child(transform(), "inputWebUrl");
    if (!inputURL) return;
    inputURL->SetActive(show);
    if (show) {
        inputValue = HotUpdate::WebUrl();
        btnEnter = Child(transform(), "inputWebUrl/btnOk");
    }
}

void UIProgressPanel::OnConfirm() {
    if (inputValue.empty()) return;
    HotUpdate::SetWebUrl(inputValue);
    if (HotUpdate::Instance) HotUpdate::Instance->FirstLogin();
    if (inputURL) inputURL->SetActive(false);
}

void UIProgressPanel::Close() { engine::Destroy(gameObject()); }
