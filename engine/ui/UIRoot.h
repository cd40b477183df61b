#pragma once
// The toolkit's root: one per screen. UI units map to pixels so that `manualHeight` units fill
// the screen height; the origin is the screen centre, y up.

#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class UIRoot : public Component {
public:
    const char* TypeName() const override { return "UIRoot"; }
    int manualHeight = 720;
    int minimumHeight = 320;
    int maximumHeight = 1536;

    int activeHeight() const { return manualHeight > 0 ? manualHeight : Screen::height; }
    // Pixels per UI unit on the current screen.
    float pixelSizeAdjustment() const;

    void OnEnable() override;
    void OnDisable() override;
    ~UIRoot() override;

    static inline std::vector<UIRoot*>& list = *new std::vector<UIRoot*>();
    // The root in effect (the first enabled one), or null.
    static UIRoot* Current() { return list.empty() ? nullptr : list.front(); }
    // Pixels per UI unit for `screenHeight` (1 without a root).
    static float PixelsPerUnit(int screenHeight);
};

}  // namespace engine
