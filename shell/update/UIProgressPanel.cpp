/*
 * Shows start-up progress and can ask for a content URL. Show takes a tree from the template or
 * from BuildFallback and makes sure it carries the component. Awake finds the child widgets by
 * path and keeps plain pointers to them; the setters test these for null, so a tree lacking one
 * part still works with the rest. Awake also publishes the panel through _ins and OnDestroy
 * withdraws it. IsShowURL opens the input and hooks its button, and OnConfirm hides it again and
 * passes the text to onConfirmURL.
 */
#include "shell/update/UIProgressPanel.h"

#include <charconv>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIWidget.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/env/AppConst.h"
#include "shell/update/UpdateRegistry.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

namespace {
// Null for a null root as well as for a missing path, so callers need only one test.
engine::GameObject* Child(engine::Transform* root, std::string_view path) {
    engine::Transform* t = root ? root->Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

template <typename T>
T* ChildComponent(engine::Transform* root, std::string_view path) {
    engine::GameObject* go = Child(root, path);
    return go ? go->GetComponent<T>() : nullptr;
}

// Callers may drop the returned reference at once, as the chained calls in BuildFallback do, so
// the child has to be kept alive by the tree it was attached to.
engine::Ref<engine::GameObject> AddChild(engine::GameObject* parent, const std::string& name,
                                         engine::Vector3 pos = {}) {
    auto go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->setLocalPosition(pos);
    return go;
}
}  // namespace

engine::Ref<engine::GameObject> UIProgressPanel::BuildFallback() {
    // The built-in template's sizes and pivots, so that the tree fits the same screens.
    auto root = engine::GameObject::Create("UIProgressPanel");
    AddChild(root.get(), "bg")->AddComponent<engine::UITexture>()->SetDimensions(640, 960);
    AddChild(root.get(), "labelWarn", {0, -300, 0})
        ->AddComponent<engine::UILabel>()
        ->SetDimensions(600, 40);
    AddChild(root.get(), "labelVersion", {0, -440, 0})
        ->AddComponent<engine::UILabel>()
        ->SetDimensions(300, 30);
    // With its left pivot at -242.5, half of 485, the bar's background spans -242.5 to 242.5 and
    // sits centred.
    auto barBg = AddChild(root.get(), "barBg", {-242.5f, -350, 0});
    auto* barBack = barBg->AddComponent<engine::UITexture>();
    barBack->SetDimensions(485, 20);
    barBack->setRawPivot(engine::UIWidget::Pivot::Left);
    auto* bar = AddChild(barBg.get(), "bar")->AddComponent<engine::UITexture>();
    // Starts empty. The left pivot makes the bar grow to the right when SetProgress widens it, up
    // to barWidth, which equals the background's 485.
    bar->SetDimensions(0, 16);
    bar->setRawPivot(engine::UIWidget::Pivot::Left);
    // The same offset that SetProgress gives the marker at zero progress.
    AddChild(barBg.get(), "flag", {8, 26, 0})
        ->AddComponent<engine::UITexture>()
        ->SetDimensions(16, 16);
    auto input = AddChild(root.get(), "inputWebUrl", {0, -200, 0});
    input->AddComponent<engine::UIInput>();
    input->SetActive(false);
    AddChild(input.get(), "btnOk", {290, 0, 0});
    return root;
}

void UIProgressPanel::Show() {
    engine::GameObject* uiRoot = engine::GameObject::Find("UI_Root");
    engine::Transform* parent = uiRoot ? uiRoot->transform() : nullptr;
    engine::Ref<engine::GameObject> go =
        InstantiateStartupTemplate("uiprogresspanel", "UIProgressPanel", parent);
    if (!go) {
        // The fallback tree is built without a parent, so it is attached here; the template
        // received its parent when it was instantiated.
        go = BuildFallback();
        if (parent) go->transform()->SetParent(parent, false);
    }
    go->setName("UIProgress");
    go->transform()->setLocalScale({1, 1, 1});
    go->transform()->setLocalPosition({0, 0, 0});
    // A template may already carry the component. A second one would also run Awake and take over
    // _ins.
    if (!go->GetComponent<UIProgressPanel>()) go->AddComponent<UIProgressPanel>();
}

void UIProgressPanel::Awake() {
    _ins = this;
    engine::Transform* root = transform();
    if (engine::GameObject* bg = Child(root, "bg")) {
        auto* w = bg->GetComponent<engine::UIWidget>();
        // Stays 0 without a widget or a height, which selects the scale 1 below and avoids a
        // division by zero.
        float h = w && w->height() > 0 ? static_cast<float>(w->height()) : 0;
        // The screen height in UI units: under a root that is its active height.
        engine::UIRoot* uiRoot = engine::UIRoot::Current();
        float screen = static_cast<float>(uiRoot ? uiRoot->activeHeight() : engine::Screen::height);
        // One factor for both axes keeps the picture's proportions: a 640 by 960 background on a
        // height of 1280 gets 4/3 and becomes about 853 by 1280.
        float s = h > 0 ? screen / h : 1.0f;
        bg->transform()->setLocalScale({s, s, 1});
    }
    lblInfo = ChildComponent<engine::UILabel>(root, "labelWarn");
    lblVersion = ChildComponent<engine::UILabel>(root, "labelVersion");
    textureBar = ChildComponent<engine::UITexture>(root, "barBg/bar");
    textureFlag = ChildComponent<engine::UITexture>(root, "barBg/flag");
    // Shows 1.0.0, but also writes AppConst::Version, so the actual version has to be set after
    // the panel has woken.
    SetVersion("10000");
    IsShowURL(false);
}

void UIProgressPanel::OnDestroy() {
    // If a newer panel has already taken over _ins, destroying the older one must not clear it.
    if (_ins.get() == this) _ins = nullptr;
}

void UIProgressPanel::SetProgress(const std::string& str) {
    if (lblInfo) lblInfo->setText(str);
}

void UIProgressPanel::SetProgress(int64_t cur, int64_t max, const std::string& info,
                                  bool isShowNum) {
    // Keeps the bar within its background: 120 of 100 is treated as 120 of 120, a full bar.
    if (max < cur) max = cur;
    SetProgress(isShowNum ? info + std::to_string(cur) + "/" + std::to_string(max) : info);
    float f;
    if (max > 0) {
        // Computed in double because large 64-bit counts lose digits in a float. For example, 50
        // of 200 gives 50 * 485 / 200 = 121.25: the bar becomes 121 wide and the marker moves to x
        // = 129.25.
        f = static_cast<float>(static_cast<double>(cur) * barWidth / static_cast<double>(max));
    } else {
        // Nothing to measure (an update of empty files): the work is done, show it full.
        kLog.Warning("progress with a maximum of 0: bar shown full");
        f = barWidth;
    }
    if (textureFlag) textureFlag->transform()->setLocalPosition({f + 8, 26, 0});
    if (textureBar) textureBar->setWidth(static_cast<int>(f));
}

void UIProgressPanel::SetVersion(const std::string& version) {
    // A text that ShowVersion refuses leaves the stored version as it was. In streamingAssetMode
    // the label shows the given version while 99999 is stored.
    if (ShowVersion(version))
        AppConst::Version = AssetbundleManager::streamingAssetMode ? "99999" : version;
}

bool UIProgressPanel::ShowVersion(const std::string& version) {
    if (version.empty()) return false;
    int v = 0;
    auto [p, ec] = std::from_chars(version.data(), version.data() + version.size(), v);
    // The error code covers text that does not begin with a number and values too large for int;
    // the pointer test refuses trailing characters, as in "10203a".
    if (ec != std::errc() || p != version.data() + version.size()) {
        kLog.Error("not a version number: \"{}\"", version);
        return false;
    }
    // For 12034 the parts are 1, then 12 - 10 = 2, then 34, shown as 1.2.34. The last part is not
    // padded with zeros.
    if (lblVersion)
        lblVersion->setText("version: " + std::to_string(v / 10000) + "." +
                            std::to_string(v / 1000 - v / 10000 * 10) + "." +
                            std::to_string(v % 1000));
    return true;
}

void UIProgressPanel::IsShowURL(bool show, const std::string& url) {
    engine::GameObject* input = Child(transform(), "inputWebUrl");
    if (!input) return;
    input->SetActive(show);
    inputURL = input->GetComponent<engine::UIInput>();
    if (!show) return;
    if (inputURL) inputURL->setValue(url);
    btnEnter = Child(transform(), "inputWebUrl/btnOk");
    // The handler is assigned anew at each showing. It holds a plain pointer to this panel, which
    // is the root of the button's own tree.
    if (btnEnter)
        engine::UIEventListener::Get(btnEnter)->onClick = [this](engine::GameObject*) {
            OnConfirm();
        };
}

void UIProgressPanel::OnConfirm() {
    // An empty text leaves the input open, so the user can still type one.
    if (!inputURL || inputURL->value().empty()) return;
    std::string url = inputURL->value();
    inputURL->gameObject()->SetActive(false);
    // A copy: the receiver may replace it.
    if (auto confirm = onConfirmURL) confirm(url);
}

void UIProgressPanel::Close() { engine::Destroy(gameObject()); }
