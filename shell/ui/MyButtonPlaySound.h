#pragma once
// The click sound of a button, played when a press on the object ends (the press and the click
// themselves are silent). The close sound wins over the tab sound, which wins over a named one;
// without any, the main button sound. Nothing plays while sound effects are off.

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/UIEventListener.h"

class MyButtonPlaySound : public engine::Component, public engine::UIEventReceiver {
public:
    const char* TypeName() const override { return "MyButtonPlaySound"; }

    std::string soundName;
    bool IsCloseSound = false;
    bool tabSound = false;

    const std::string& SoundName() const { return soundName; }
    void setSoundName(std::string name) { soundName = std::move(name); }

    // The sound a release plays, by the rules above.
    std::string ChosenSound() const;
    void PlaySound();

    void OnPress(bool pressed) override;
};
