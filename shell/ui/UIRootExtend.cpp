/*
 * Turns the screen size into one manual height and derives the scale ratios from it. Awake has to
 * look up the root before Start and the fixed steps call Apply; without a root only the static
 * values change.
 */
#include "shell/ui/UIRootExtend.h"

#include <algorithm>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/UIRoot.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Global.h"
#include "shell/ui/ScreenFit.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace {
// The manual height at which the top-bar adjustment reaches its full extent.
constexpr float kFullRatioHeight = 1134;
}  // namespace

int UIRootExtend::ChooseManualHeight(int width, int height, int manualWidth, int manualHeight) {
    // A design width of zero or less skips the fit and keeps the given height.
    if (manualWidth <= 0) return manualHeight;
    return ScreenFit::ManualHeightFor(width, height, manualWidth, manualHeight);
}

void UIRootExtend::Apply() {
    int h = ChooseManualHeight(engine::Screen::width, engine::Screen::height, ManualWidth,
                               ManualHeight);
    if (_UIRoot) _UIRoot->manualHeight = h;
    Global::ManualHeight = h;
    float d = static_cast<float>(Global::DEFAULT_HEIGHT);
    // Grows linearly from 0 at the default height to 1 at the full-ratio height: with a default of
    // 960, h = 1047 gives 87 / 174 = 0.5. Heights up to the default take the 0 branch, so they
    // cannot give a negative ratio.
    GameConfig::GetScreenHightDeuRatio =
        d < h ? std::min(1.0f, (h - d) / (kFullRatioHeight - d)) : 0.0f;
    // A height below the default leaves elements at scale 1 and does not shrink them.
    GameConfig::g_fElementScaleRatio = std::max(1.0f, h / d);
    GameConfig::g_fScaleY = GameConfig::g_fElementScaleRatio;
}

void UIRootExtend::Awake() { _UIRoot = gameObject()->GetComponent<engine::UIRoot>(); }

void UIRootExtend::Start() {
    Apply();
    kLog.Info("_UIRoot.manualHeight={}", Global::ManualHeight);
}

void UIRootExtend::FixedUpdate() {
    if (count >= 2) return;
    ++count;
    Apply();
}
