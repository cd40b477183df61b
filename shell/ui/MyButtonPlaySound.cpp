#include "shell/ui/MyButtonPlaySound.h"

#include "shell/env/GameConfig.h"
#include "shell/platform/AudioUtil.h"

std::string MyButtonPlaySound::ChosenSound() const {
    if (IsCloseSound) return GameConfig::BUTTON_SOUND_CLOSE;
    if (tabSound) return GameConfig::BUTTON_SOUND_TAB;
    if (!soundName.empty()) return soundName;
    return GameConfig::BUTTON_SOUND_MAIN;
}

void MyButtonPlaySound::PlaySound() {
    if (!AudioUtil::IsPlaySound()) return;
    AudioUtil::PlaySound(ChosenSound(), false);
}

void MyButtonPlaySound::OnPress(bool pressed) {
    // A disabled button's sound stays quiet even if its collider was left on.
    if (!pressed && isActiveAndEnabled()) PlaySound();
}
