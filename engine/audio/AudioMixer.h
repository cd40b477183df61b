#pragma once
// Sums the playing voices into interleaved stereo float frames. Voices are added, changed and
// removed on the main thread; Render runs on the output device's thread. The mixer's own lock
// guards the voice list; clip samples are immutable and need none. Clip handles are only
// released on the main thread (Reap), since reference counts are main-thread only.

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

struct VoiceParams {
    float volume = 1;  // 0..1, already including source and one-shot scale
    float pitch = 1;   // playback rate, 0..3
    bool loop = false;
};

class AudioMixer {
public:
    using VoiceId = uint64_t;
    static constexpr int kChannels = 2;

    explicit AudioMixer(int rate = 44100) : rate_(rate) {}
    int rate() const { return rate_; }

    // 0 when there is nothing to play (no clip, or an empty one).
    VoiceId Start(const Ref<AudioClip>& clip, VoiceParams params, float startSeconds = 0);
    void Stop(VoiceId id);
    void StopAll();
    void SetParams(VoiceId id, VoiceParams params);
    void SetPaused(VoiceId id, bool paused);
    bool IsPlaying(VoiceId id) const;  // started, not stopped, not run out
    float TimeOf(VoiceId id) const;    // seconds into the clip, 0 when unknown
    int voiceCount() const;

    void setMasterVolume(float v);
    float masterVolume() const;
    void setPaused(bool p);

    // Mixes `frames` stereo frames into `out` (overwrites) and moves the voices on.
    void Render(float* out, int frames);
    // Moves the voices on by `seconds` without producing samples (no output device).
    void Advance(double seconds);
    // Drops voices that ran out, releasing their clips. Main thread.
    void Reap();

private:
    struct Voice {
        VoiceId id;
        Ref<AudioClip> clip;
        const float* samples;
        int clipFrames, clipChannels, clipRate;
        VoiceParams params;
        double pos;  // in clip frames
        bool paused = false;
        bool finished = false;
    };
    Voice* FindLocked(VoiceId id);
    const Voice* FindLocked(VoiceId id) const;
    static void Move(Voice& v, double frames);

    int rate_;
    mutable std::mutex lock_;
    std::vector<Voice> voices_;
    // Shared by every mixer so a handle kept across a device change never names a new voice.
    static inline VoiceId nextId_ = 1;
    float master_ = 1;
    bool paused_ = false;
};

}  // namespace engine
