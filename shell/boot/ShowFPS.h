#pragma once
// On-screen frame-rate counter for development builds.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class ShowFPS : public engine::Component {
public:
    const char* TypeName() const override { return "ShowFPS"; }
    struct TextStyle {
        int fontSize = 40;
        engine::Color textColor{0, 1, 0, 1};
    };

    float f_UpdateInterval = 0.5f;
    float f_LastInterval = 0;
    int i_Frames = 0;
    float f_Fps = 0;
    TextStyle fontSize;

    void Start() override;
    void Update() override;
    void OnGUI() override;

    // Drawn with Wiring::drawLabel, the renderer's immediate-mode label; without one the text
    // is only recorded.
    std::string lastDrawn;
};
