/*
 * Turns calls on a scene component into voices of the shared mixer. A source holds only voice ids:
 * voice_ for its clip, where 0 means none, and oneShots_ for sounds laid over it. Params derives
 * what the mixer gets from the source's settings, both when a voice starts and when a setter
 * pushes a change to live voices. Playback calls that take effect also send an AudioEvent through
 * Report. The static players find or create a source and then use the same Play and PlayOneShot.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

AudioSource::~AudioSource() {
    // Destroyed without OnDestroy (a scene torn down at exit): voices must not outlive us.
    if (Audio::initialized()) {
        if (voice_) Audio::mixer().Stop(voice_);
        for (auto& s : oneShots_) Audio::mixer().Stop(s.id);
    }
}

// Mute zeroes only the volume handed to the mixer; volume_ is kept, so unmuting restores it. With
// volume_ 0.5 and scale 0.5 the voice gets 0.25.
VoiceParams AudioSource::Params(float scale, bool loop) const {
    return {mute_ ? 0.0f : volume_ * scale, pitch_, loop};
}

void AudioSource::PushParams() {
    auto& m = Audio::mixer();
    if (voice_) m.SetParams(voice_, Params(1, loop_));
    // Each one-shot is recomputed from its own stored scale: at scale 0.8, lowering volume_ from 1
    // to 0.5 takes it from 0.8 to 0.4. Looping is forced off, whatever loop_ says.
    for (auto& s : oneShots_) m.SetParams(s.id, Params(s.scale, false));
}

void AudioSource::Report(AudioEvent::Kind kind, const AudioClip* clip, float volume,
                         bool loop) const {
    AudioEvent e{kind};
    e.clip = clip ? clip->name() : std::string();
    e.object = gameObject() ? gameObject()->name() : std::string();
    e.source = instanceId();
    e.volume = volume;
    e.pitch = pitch_;
    e.loop = loop;
    Audio::Notify(e);
}

void AudioSource::setClip(Ref<AudioClip> clip) {
    // Setting the same clip again must not cut off the sound that is playing.
    if (clip.get() == clip_.get()) return;
    if (voice_) {
        Audio::mixer().Stop(voice_);
        voice_ = 0;
    }
    clip_ = std::move(clip);
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    PushParams();
}
void AudioSource::setVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    PushParams();
}
void AudioSource::setPitch(float p) {
    pitch_ = std::clamp(p, 0.0f, 3.0f);
    PushParams();
}
void AudioSource::setMute(bool m) {
    mute_ = m;
    PushParams();
}

float AudioSource::time() const {
    Audio::Sync();
    return voice_ ? Audio::mixer().TimeOf(voice_) : 0.0f;
}

void AudioSource::Play() {
    auto& m = Audio::mixer();
    // The old voice goes before the clip is tested, so Play without a clip still silences it.
    // One-shots carry on.
    if (voice_) m.Stop(voice_);
    voice_ = 0;
    paused_ = false;
    if (!clip_) return;
    voice_ = m.Start(clip_, Params(1, loop_));
    // The mixer may return 0 instead of a voice; no Play event is sent then.
    if (voice_) Report(AudioEvent::Kind::Play, clip_.get(), Params(1, loop_).volume, loop_);
}

void AudioSource::Stop() {
    auto& m = Audio::mixer();
    // Taken before the ids are cleared. OnDisable and OnDestroy both call Stop, and the later call
    // finds nothing left and sends no second event.
    bool any = voice_ || !oneShots_.empty();
    if (voice_) m.Stop(voice_);
    for (auto& s : oneShots_) m.Stop(s.id);
    voice_ = 0;
    oneShots_.clear();
    paused_ = false;
    if (any) Report(AudioEvent::Kind::Stop, clip_.get(), Params(1, loop_).volume, loop_);
}

void AudioSource::Pause() {
    // Only the clip's voice is paused; one-shots keep sounding. The paused_ test keeps repeated
    // calls from sending repeated events.
    if (!voice_ || paused_) return;
    paused_ = true;
    Audio::mixer().SetPaused(voice_, true);
    Report(AudioEvent::Kind::Pause, clip_.get(), Params(1, loop_).volume, loop_);
}

void AudioSource::UnPause() {
    if (!voice_ || !paused_) return;
    paused_ = false;
    Audio::mixer().SetPaused(voice_, false);
    Report(AudioEvent::Kind::UnPause, clip_.get(), Params(1, loop_).volume, loop_);
}

bool AudioSource::isPlaying() const {
    Audio::Sync();
    auto& m = Audio::mixer();
    if (voice_ && m.IsPlaying(voice_)) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(),
                       [&](const OneShot& s) { return m.IsPlaying(s.id); });
}

void AudioSource::PlayOneShot(const Ref<AudioClip>& clip, float volumeScale) {
    if (!clip) return;
    // Only the lower end is limited: a scale of 2 on a source at volume 0.5 gives 1.0, while a
    // negative scale becomes silence.
    volumeScale = std::max(0.0f, volumeScale);
    auto& m = Audio::mixer();
    // Forget one-shots that ran out so the list stays short.
    std::erase_if(oneShots_, [&](const OneShot& s) { return !m.IsPlaying(s.id); });
    auto id = m.Start(clip, Params(volumeScale, false));
    if (!id) return;
    oneShots_.push_back({id, volumeScale});
    Report(AudioEvent::Kind::PlayOneShot, clip.get(), Params(volumeScale, false).volume, false);
}

AudioSource* AudioSource::PlayClipAtPoint(const Ref<AudioClip>& clip, Vector3 position,
                                          float volume) {
    // Tested before the object is created, so a refused call leaves nothing in the scene.
    if (!clip || clip->samples() == 0 || !Scene::Current()) return nullptr;
    Ref<GameObject> go = GameObject::Create("One shot audio");
    go->transform()->setPosition(position);
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(clip);
    src->setVolume(volume);
    // Update destroys the whole object once isPlaying turns false, which also clears it away if
    // the mixer refused to start the voice.
    src->destroyWhenDone_ = true;
    // Attaching the source may already have run OnEnable, but clip_ was still empty then, so
    // playback has to be started here.
    src->Play();
    return src;
}

AudioSource* AudioSource::PlaySound(const Ref<AudioClip>& clip, float volume, float pitch) {
    if (!clip || volume <= 0.01f || !Scene::Current()) return nullptr;
    AudioListener* listener = AudioListener::current();
    if (!listener) {
        Ref<GameObject> go = GameObject::Create("AudioListener");
        listener = go->AddComponent<AudioListener>();
    }
    GameObject* holder = listener->gameObject();
    auto* src = holder->GetComponent<AudioSource>();
    if (!src) {
        src = holder->AddComponent<AudioSource>();
        // Keeps this shared source from starting a clip by itself if one is assigned and the
        // object is enabled again later.
        src->playOnAwake = false;
    }
    // Pitch belongs to the source, not to the one-shot, so this also changes the pitch of earlier
    // sounds still running on it.
    src->setPitch(pitch);
    src->PlayOneShot(clip, volume);
    return src;
}

void AudioSource::OnEnable() {
    // OnDisable stops the voice and zeroes voice_, so enabling the source again restarts the clip
    // from its beginning rather than resuming it.
    if (playOnAwake && clip_ && !voice_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Update() {
    if (destroyWhenDone_ && !isPlaying()) Scene::Current()->Destroy(gameObject());
}

float AudioListener::volume() { return Audio::mixer().masterVolume(); }
void AudioListener::setVolume(float v) { Audio::mixer().setMasterVolume(v); }
bool AudioListener::pause() { return paused_; }
void AudioListener::setPause(bool p) {
    paused_ = p;
    Audio::mixer().setPaused(p);
}
// The list is in order of enabling. With A enabled and then B, B is current; disabling B makes A
// current again.
AudioListener* AudioListener::current() { return active_.empty() ? nullptr : active_.back(); }
void AudioListener::OnEnable() { active_.push_back(this); }
void AudioListener::OnDisable() { std::erase(active_, this); }

}  // namespace engine
