/*
 * Starts one-shot sounds and background music when the matching preference switch is on, taking
 * clips from a loader hook in Wiring. Music plays through a single source, found in the scene or
 * made on first use and then kept in backgroundMusic. curMusic records which clip that source was
 * last given, so the two statics have to change together.
 */
#include "shell/platform/AudioUtil.h"

#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "shell/env/Wiring.h"

using engine::AudioSource;

namespace {
// An unset hook gives a null clip, the same result as a loader that finds nothing.
engine::Ref<engine::AudioClip> Load(const std::string& path) {
    const auto& clip = Wiring::Get().audioClip;
    return clip ? clip(path) : nullptr;
}
}  // namespace

bool AudioUtil::IsPlaySound() { return engine::PlayerPrefs::GetInt("isPlaySound", 0) == 1; }

bool AudioUtil::IsPlayMusic() { return engine::PlayerPrefs::GetInt("isPlayMusic", 0) == 1; }

AudioSource* AudioUtil::PlaySound(const std::string& path, bool directPath) {
    if (!IsPlaySound()) return nullptr;
    engine::Ref<engine::AudioClip> clip = Load(directPath ? path : "audio/" + path);
    if (!clip) return nullptr;
    return AudioSource::PlaySound(clip);
}

// The prefixes add up: "hit" becomes "effect/hit" here and "audio/effect/hit" in PlaySound.
AudioSource* AudioUtil::PlayEffectSound(const std::string& soundName) {
    return PlaySound("effect/" + soundName, false);
}

AudioSource* AudioUtil::MusicSource() {
    if (backgroundMusic) return backgroundMusic.get();
    engine::GameObject* holder = nullptr;
    if (engine::GameObject* root = engine::GameObject::Find("UI_Root"))
        if (engine::Transform* child = root->transform()->Find("BackgroundMusic"))
            holder = child->gameObject();
    if (holder) {
        // The child's own source keeps its own loop setting; a child without one gets a
        // looping source rather than leaving the music without a player.
        AudioSource* source = holder->GetComponent<AudioSource>();
        if (!source) {
            source = holder->AddComponent<AudioSource>();
            source->setLoop(true);
        }
        backgroundMusic = source;
    } else {
        // No "BackgroundMusic" child (or no "UI_Root" at all): a looping source of our own.
        auto go = engine::GameObject::Create("");
        AudioSource* source = go->AddComponent<AudioSource>();
        source->setLoop(true);
        backgroundMusic = source;
    }
    curMusic.reset();  // a new source holds no clip yet
    return backgroundMusic.get();
}

void AudioUtil::PalyBgMusic(const std::string& music, bool, float volume, float pitch) {
    if (!IsPlayMusic()) return;
    AudioSource* source = MusicSource();
    source->setPitch(pitch);
    source->setVolume(volume);
    // Pitch and volume are applied on each call, but the clip is loaded only when the name
    // changes: "main" twice in a row loads "audio/main" once and starts it twice.
    if (!curMusic || *curMusic != music) {
        source->setClip(Load("audio/" + music));
        curMusic = music;
    }
    source->Play();
}

void AudioUtil::playMainBgm() { PalyBgMusic("main", false, 0.25f, 1); }

void AudioUtil::StopMusic() {
    if (backgroundMusic) backgroundMusic->Stop();
    // With the name forgotten, the next PalyBgMusic loads its clip again, even for the same music.
    curMusic.reset();
}

void AudioUtil::Reset() {
    backgroundMusic.reset();
    curMusic.reset();
}
