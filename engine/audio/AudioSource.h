#pragma once
// A sound emitter on a scene object: one clip played with Play (looping or not) plus any
// number of one-shots over it. Volume, pitch and mute apply to both; the listener's volume
// scales everything. isPlaying covers the clip and the one-shots.

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class AudioSource : public Component {
public:
    const char* TypeName() const override { return "AudioSource"; }
    ~AudioSource() override;

    const Ref<AudioClip>& clip() const { return clip_; }
    // A new clip stops the one playing, as a source plays one clip at a time.
    void setClip(Ref<AudioClip> clip);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1
    float pitch() const { return pitch_; }
    void setPitch(float p);  // clamped to 0..3
    bool mute() const { return mute_; }
    void setMute(bool m);
    bool playOnAwake = true;
    // Seconds into the clip being played (0 when stopped).
    float time() const;

    void Play();  // from the start of the clip
    void Stop();  // the clip and every one-shot
    void Pause();
    void UnPause();
    bool isPlaying() const;
    void PlayOneShot(const Ref<AudioClip>& clip, float volumeScale = 1);

    // Plays `clip` once on a new object "One shot audio" at `position`, which is destroyed
    // when the sound ends. Returns the source used, or null when nothing played.
    static AudioSource* PlayClipAtPoint(const Ref<AudioClip>& clip, Vector3 position,
                                        float volume = 1);
    // The toolkit's one-shot player: plays `clip` once on the source of the listener's
    // object (made when missing). Null when nothing played (no clip, or a volume that
    // cannot be heard).
    static AudioSource* PlaySound(const Ref<AudioClip>& clip, float volume = 1, float pitch = 1);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    struct OneShot {
        AudioMixer::VoiceId id;
        float scale;
    };
    VoiceParams Params(float scale, bool loop) const;
    void PushParams();
    void Report(AudioEvent::Kind kind, const AudioClip* clip, float volume, bool loop) const;

    Ref<AudioClip> clip_;
    bool loop_ = false;
    float volume_ = 1;
    float pitch_ = 1;
    bool mute_ = false;
    bool paused_ = false;
    bool destroyWhenDone_ = false;
    AudioMixer::VoiceId voice_ = 0;
    std::vector<OneShot> oneShots_;
};

// Where sound is heard; its volume scales every source.
class AudioListener : public Component {
public:
    const char* TypeName() const override { return "AudioListener"; }
    ~AudioListener() override { std::erase(active_, this); }
    static float volume();
    static void setVolume(float v);
    static bool pause();
    static void setPause(bool p);
    // The enabled listener most recently enabled, or null.
    static AudioListener* current();

    void OnEnable() override;
    void OnDisable() override;

private:
    static inline std::vector<AudioListener*> active_;
    static inline bool paused_ = false;
};

}  // namespace engine
