#pragma once
// Chooses the UI root's manual height from the screen's aspect ratio: a screen taller than the
// 640 x 960 design keeps the 640-unit width on screen and grows the height; any other keeps 960.
// The height goes to the root and to Global.ManualHeight, and the scale ratios of GameConfig
// follow it. Applied at the first start and on the first two fixed steps, so a screen size that
// settles late is picked up.

#include "engine/core/Component.h"
#include "engine/ui/UIRoot.h"

class UIRootExtend : public engine::Component {
public:
    const char* TypeName() const override { return "UIRootExtend"; }

    int count = 0;  // fixed-step adjustments made
    int ManualWidth = 640;
    int ManualHeight = 960;

    // The manual height for a screen of `width` x `height` pixels.
    static int ChooseManualHeight(int width, int height, int manualWidth, int manualHeight);
    // Publishes `manualHeight` to the root (when there is one), Global and GameConfig.
    void Apply();

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    engine::Ref<engine::UIRoot> _UIRoot;
};
