/*
 * Counts frames, turns them into an average about twice a second and draws it as a label, with
 * AppConst::IsShowFps tested on each call and the component disabled outside debug mode.
 */
#include "shell/boot/ShowFPS.h"

#include <cstdio>

#include "engine/core/Time.h"
#include "shell/env/AppConst.h"
#include "shell/env/Wiring.h"

void ShowFPS::Start() {
    f_LastInterval = static_cast<float>(engine::Time::realtimeSinceStartup);
    i_Frames = 0;
    fontSize = TextStyle{40, engine::Color(0, 1, 0, 1)};
    if (!AppConst::DebugMode) setEnabled(false);
}

void ShowFPS::Update() {
    if (!AppConst::IsShowFps) return;
    ++i_Frames;
    float now = static_cast<float>(engine::Time::realtimeSinceStartup);
    // Divides by the time that really passed, not by the nominal interval: 31 frames in 0.51 s
    // give 60.78.
    if (now > f_LastInterval + f_UpdateInterval) {
        f_Fps = static_cast<float>(i_Frames) / (now - f_LastInterval);
        i_Frames = 0;
        f_LastInterval = now;
    }
}

void ShowFPS::OnGUI() {
    if (!AppConst::IsShowFps) return;
    char text[64];
    std::snprintf(text, sizeof text, "FPS:%.2f", f_Fps);
    lastDrawn = text;
    if (const auto& draw = Wiring::Get().drawLabel)
        draw(engine::Rect{0, 0, 200, 200}, lastDrawn, fontSize.fontSize, fontSize.textColor);
}
