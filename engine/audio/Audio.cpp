#include "engine/audio/Audio.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Audio};
}  // namespace

namespace engine {

bool Audio::OpenSdl(bool headless) {
    // Without a sound card ALSA fails noisily; the dummy driver keeps SDL's timing.
    // An SDL_AUDIODRIVER already set wins.
    if (headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    device_ = SdlAudioDevice::Open(*mixer_, &error);
    if (device_) return true;
    kLog.Warningf("audio: no output device (%s), sound is off", error.c_str());
    device_ = std::make_unique<NullAudioDevice>();
    return false;
}

bool Audio::Init(Backend backend, bool headless) {
    Shutdown();
    mixer_ = std::make_unique<AudioMixer>();
    lastSync_ = Time::unscaledTime;
    switch (backend) {
        case Backend::Sdl:
            return OpenSdl(headless);
        case Backend::SdlOnFirstSound:
            // The null device pulls nothing and owns no thread: Notify swaps it for SDL's.
            // The driver is chosen now: by the first sound other threads (downloads) may be
            // reading the environment, which setenv must not change under them.
            if (headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
            device_ = std::make_unique<NullAudioDevice>();
            sdlOnFirstSound_ = true;
            break;
        case Backend::Null:
            device_ = std::make_unique<NullAudioDevice>();
            break;
        case Backend::Recording:
            device_ = std::make_unique<RecordingAudioDevice>();
            break;
    }
    return true;
}

void Audio::Shutdown() {
    attached_ = false;
    sdlOnFirstSound_ = false;
    // The device goes first: its thread must stop before the mixer it reads.
    device_.reset();
    mixer_.reset();
}

AudioMixer& Audio::mixer() {
    if (!mixer_) Init(Backend::Null);
    return *mixer_;
}

AudioDevice& Audio::device() {
    if (!device_) Init(Backend::Null);
    return *device_;
}

RecordingAudioDevice* Audio::recorder() {
    return dynamic_cast<RecordingAudioDevice*>(device_.get());
}

void Audio::Step(float unscaledDelta) {
    if (!mixer_) return;
    attached_ = true;  // someone steps us: no catching up from Sync
    if (!device_->pulls()) mixer_->Advance(unscaledDelta);
    mixer_->Reap();
}

void Audio::Sync() {
    if (attached_ || !mixer_ || device_->pulls()) return;
    double now = Time::unscaledTime;
    if (now > lastSync_) mixer_->Advance(now - lastSync_);
    lastSync_ = now;
}

void Audio::Attach(Player& player) {
    attached_ = true;
    player.AddHook(FramePhase::EndOfFrame, [] { Step(Time::unscaledDeltaTime); });
}

void Audio::Notify(const AudioEvent& e) {
    // The voice was started just now on the null device, which has not moved it on yet.
    bool starts = e.kind == AudioEvent::Kind::Play || e.kind == AudioEvent::Kind::PlayOneShot;
    if (sdlOnFirstSound_ && starts && mixer_) {
        sdlOnFirstSound_ = false;
        OpenSdl(false);
    }
    device().OnEvent(e);
    if (logPlays && starts) {
        char pitch[32] = "";
        if (e.pitch != 1) std::snprintf(pitch, sizeof pitch, ", pitch %.2f", e.pitch);
        kLog.Infof("audio: play %s on %s (volume %.2f%s%s)",
                   e.clip.empty() ? "(no clip)" : e.clip.c_str(),
                   e.object.empty() ? "(unnamed)" : e.object.c_str(), e.volume, pitch,
                   e.loop ? ", loop" : "");
    }
}

}  // namespace engine
