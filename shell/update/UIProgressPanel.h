#pragma once
// Start-up progress panel: information text, a progress bar with a marker at its end, the
// content version and a developer URL input. Lives from the first moment of the boot until
// the scripts have started.
//
// The widgets are the template's children ("labelWarn", "labelVersion", "barBg/bar",
// "barBg/flag", "inputWebUrl", "inputWebUrl/btnOk"); what each shows is kept here so the
// panel runs and is checked headless.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

class UIProgressPanel : public engine::Component {
public:
    const char* TypeName() const override { return "UIProgressPanel"; }
    static inline engine::Ref<UIProgressPanel> _ins;
    static UIProgressPanel* Ins() { return _ins ? _ins.get() : nullptr; }

    // Instantiates the packaged template ("uiprogresspanel" bundle in the packaged folder);
    // null when it cannot be loaded, and the built-in "UIProgressPanel" template is used.
    // The asset layer sets it once bundles and templates load.
    using TemplateLoader = std::function<engine::Ref<engine::GameObject>(const std::string& bundle,
                                                                         const std::string& builtin)>;
    static inline TemplateLoader templateLoader;

    static void Show();
    void SetProgress(const std::string& str);
    void SetProgress(int cur, int max, const std::string& info, bool isShowNum);
    void SetVersion(const std::string& version);
    void IsShowURL(bool show);
    void Close();
    // The URL input's button.
    void OnConfirm();

    void Awake() override;
    void OnDestroy() override;

    engine::GameObject* lblInfo = nullptr;
    engine::GameObject* lblVersion = nullptr;
    engine::GameObject* textureBar = nullptr;
    engine::GameObject* textureFlag = nullptr;
    engine::GameObject* inputURL = nullptr;
    engine::GameObject* btnEnter = nullptr;
    float barWidth = 485;

    // What the widgets show.
    std::string infoText;
    std::string versionText;
    int barFillWidth = 0;
    std::string inputValue;
    float bgHeight = 960;  // the background widget's height in the built-in template

    // The built-in template's tree, as "UIProgressPanel.prefab" describes it.
    static engine::Ref<engine::GameObject> BuildBuiltinTemplate();
};
