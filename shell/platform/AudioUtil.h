#pragma once
// Sound effects and the one looping background-music source. The switches are the preference
// keys "isPlaySound" and "isPlayMusic" (1: on; anything else or nothing: off), which the
// scripts write; changes apply from the next call.

#include <functional>
#include <optional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

class AudioUtil {
public:
    static inline engine::Ref<engine::AudioSource> backgroundMusic;
    static inline std::optional<std::string> curMusic;

    static bool IsPlaySound();
    static bool IsPlayMusic();
    // Plays a clip once; `path` is under "audio/" unless `directPath`. Null when nothing played.
    static engine::AudioSource* PlaySound(const std::string& path, bool directPath = false);
    static engine::AudioSource* PlayEffectSound(const std::string& soundName);
    // `replay` takes no part: the source restarts on every call.
    static void PalyBgMusic(const std::string& music, bool replay, float volume, float pitch);
    static void playMainBgm();
    static void StopMusic();

    // Clips come from the asset caches' audio-clip loader through Wiring::audioClip; without it
    // every clip is none and nothing is heard.
    // Forgets the source and the current music (tests; a new scene).
    static void Reset();

private:
    static engine::AudioSource* MusicSource();
};
