#pragma once
// Start-up progress panel: information text, a progress bar with a marker at its end, the
// content version and a developer URL input (shown when the update asks for a content URL). Lives
// from the first moment of the boot until the scripts have started. Built from the packaged
// "uiprogresspanel" template, else the built-in "UIProgressPanel".

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class UILabel;
class UITexture;
class UIInput;
}  // namespace engine

class UIProgressPanel : public engine::Component {
public:
    const char* TypeName() const override { return "UIProgressPanel"; }
    static inline engine::Ref<UIProgressPanel> _ins;
    static UIProgressPanel* Ins() { return _ins ? _ins.get() : nullptr; }

    static void Show();
    void SetProgress(const std::string& str);
    void SetProgress(int64_t cur, int64_t max, const std::string& info, bool isShowNum);
    void SetVersion(const std::string& version);
    // The label only: AppConst.Version keeps naming the content that runs. False (logged) for
    // a text that is not a version number.
    bool ShowVersion(const std::string& version);
    // Shows the URL input holding `url`, or hides it.
    void IsShowURL(bool show, const std::string& url = {});
    void Close();
    // The URL input's button: a typed URL hides the input and goes to onConfirmURL.
    void OnConfirm();
    std::function<void(const std::string&)> onConfirmURL;

    void Awake() override;
    void OnDestroy() override;

    engine::UILabel* lblInfo = nullptr;        // "labelWarn"
    engine::UILabel* lblVersion = nullptr;     // "labelVersion"
    engine::UITexture* textureBar = nullptr;   // "barBg/bar"
    engine::UITexture* textureFlag = nullptr;  // "barBg/flag"
    float barWidth = 485;
    engine::UIInput* inputURL = nullptr;     // "inputWebUrl"
    engine::GameObject* btnEnter = nullptr;  // "inputWebUrl/btnOk"

    // Last resort when no template can be instantiated: the same tree built here.
    static engine::Ref<engine::GameObject> BuildFallback();
};
