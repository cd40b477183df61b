/*
 * Plays clips by stepping a fractional position through their samples. Start adds a voice and
 * returns the id by which later calls find it; once the voice is gone, changes to that id do
 * nothing and queries read as stopped. Positions advance in Move, called from Render, which also
 * mixes, or from Advance, which only passes time. Running out merely marks a voice finished; Reap
 * or the next successful Start removes it.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Negative pitch becomes 0, so positions never run backwards. At pitch 0 a voice holds its place
// and does not finish.
VoiceParams Clamp(VoiceParams p) {
    p.volume = std::clamp(p.volume, 0.0f, 1.0f);
    p.pitch = std::clamp(p.pitch, 0.0f, 3.0f);
    return p;
}
}  // namespace

AudioMixer::VoiceId AudioMixer::Start(const Ref<AudioClip>& clip, VoiceParams params,
                                      float startSeconds) {
    if (!clip || clip->samples() == 0) return 0;
    Voice v{0,
            clip,
            clip->data().data(),
            clip->samples(),
            clip->channels(),
            clip->frequency(),
            Clamp(params),
            0};
    // Limited to the last frame so that Render's first read stays in range: 2 s into a 44100-frame
    // clip at 44100 Hz starts at 44099.
    v.pos = std::clamp(static_cast<double>(startSeconds) * v.clipRate, 0.0,
                       static_cast<double>(v.clipFrames - 1));
    std::lock_guard g(lock_);
    // Finished voices go here too, so a frame loop without Step does not pile them up.
    std::erase_if(voices_, [](const Voice& old) { return old.finished; });
    v.id = nextId_++;
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

// The caller holds lock_ and drops the pointer before releasing it, since adding or erasing voices
// can move them.
AudioMixer::Voice* AudioMixer::FindLocked(VoiceId id) {
    for (auto& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}
const AudioMixer::Voice* AudioMixer::FindLocked(VoiceId id) const {
    for (auto& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void AudioMixer::Stop(VoiceId id) {
    std::lock_guard g(lock_);
    voices_.erase(
        std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; }),
        voices_.end());
}

void AudioMixer::StopAll() {
    std::lock_guard g(lock_);
    voices_.clear();
}

void AudioMixer::SetParams(VoiceId id, VoiceParams params) {
    std::lock_guard g(lock_);
    if (Voice* v = FindLocked(id)) v->params = Clamp(params);
}

void AudioMixer::SetPaused(VoiceId id, bool paused) {
    std::lock_guard g(lock_);
    if (Voice* v = FindLocked(id)) v->paused = paused;
}

bool AudioMixer::IsPlaying(VoiceId id) const {
    std::lock_guard g(lock_);
    const Voice* v = FindLocked(id);
    // A paused voice reads as not playing, though it keeps its position and can resume.
    return v && !v->finished && !v->paused;
}

float AudioMixer::TimeOf(VoiceId id) const {
    std::lock_guard g(lock_);
    const Voice* v = FindLocked(id);
    return v ? static_cast<float>(v->pos / v->clipRate) : 0.0f;
}

int AudioMixer::voiceCount() const {
    std::lock_guard g(lock_);
    return static_cast<int>(voices_.size());
}

void AudioMixer::setMasterVolume(float v) {
    std::lock_guard g(lock_);
    master_ = std::clamp(v, 0.0f, 1.0f);
}
float AudioMixer::masterVolume() const {
    std::lock_guard g(lock_);
    return master_;
}
void AudioMixer::setPaused(bool p) {
    std::lock_guard g(lock_);
    paused_ = p;
}

void AudioMixer::Move(Voice& v, double frames) {
    v.pos += frames;
    if (v.pos < v.clipFrames) return;
    // The remainder keeps the overshoot, even across several laps: position 250 in a 100-frame
    // clip becomes 50.
    if (v.params.loop) v.pos = std::fmod(v.pos, static_cast<double>(v.clipFrames));
    else v.finished = true;
}

void AudioMixer::Render(float* out, int frames) {
    // Cleared before the pause check, so a paused mixer outputs silence.
    std::fill(out, out + static_cast<size_t>(frames) * kChannels, 0.0f);
    std::lock_guard g(lock_);
    if (paused_) return;
    for (Voice& v : voices_) {
        if (v.finished || v.paused) continue;
        // Clip frames per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz mixer steps by
        // 0.5, so every second output frame falls between two samples.
        double step = static_cast<double>(v.params.pitch) * v.clipRate / rate_;
        float gain = v.params.volume * master_;
        int ch = v.clipChannels;
        for (int f = 0; f < frames && !v.finished; ++f) {
            // Linear interpolation between neighbouring frames; a loop wraps to the start.
            int i0 = static_cast<int>(v.pos);
            int i1 = i0 + 1;
            // Without looping, the last frame blends with itself instead of reading past the end.
            if (i1 >= v.clipFrames) i1 = v.params.loop ? 0 : i0;
            float frac = static_cast<float>(v.pos - i0);
            const float* a = v.samples + static_cast<size_t>(i0) * ch;
            const float* b = v.samples + static_cast<size_t>(i1) * ch;
            float l = a[0] + (b[0] - a[0]) * frac;
            // Mono goes to both sides; channels beyond the second are not heard.
            float r = ch > 1 ? a[1] + (b[1] - a[1]) * frac : l;
            out[f * 2] += l * gain;
            out[f * 2 + 1] += r * gain;
            Move(v, step);
        }
    }
}

void AudioMixer::Advance(double seconds) {
    std::lock_guard g(lock_);
    if (paused_ || seconds <= 0) return;
    // Time is already in seconds, so the mixer's rate plays no part: 0.5 s at pitch 2 moves a
    // 22050 Hz clip by 22050 frames.
    for (Voice& v : voices_)
        if (!v.finished && !v.paused) Move(v, seconds * v.params.pitch * v.clipRate);
}

void AudioMixer::Reap() {
    std::vector<Voice> done;
    {
        std::lock_guard g(lock_);
        auto it = std::stable_partition(voices_.begin(), voices_.end(),
                                        [](const Voice& v) { return !v.finished; });
        done.assign(std::make_move_iterator(it), std::make_move_iterator(voices_.end()));
        voices_.erase(it, voices_.end());
    }
    // `done` releases the clips here, outside the lock.
}

}  // namespace engine
