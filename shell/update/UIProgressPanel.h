#pragma once
// Start-up progress panel. Stand-in until the panel template is built: keeps the texts it
// would show so the boot order runs and can be tested headless.

#include <string>

#include "engine/core/Component.h"

class UIProgressPanel : public engine::Component {
public:
    const char* TypeName() const override { return "UIProgressPanel"; }
    static inline engine::Ref<UIProgressPanel> _ins;
    static UIProgressPanel* Ins() { return _ins ? _ins.get() : nullptr; }

    static void Show();
    void SetProgress(const std::string& str);
    void SetProgress(int cur, int max, const std::string& info, bool isShowNum);
    void SetVersion(const std::string& version);
    void IsShowURL(bool show);
    void Close();

    std::string infoText;
    std::string versionText;
    void Awake() override { _ins = this; }
};
