#include "engine/audio/Audio.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"

namespace engine {

bool Audio::Init(Backend backend, bool headless) {
    Shutdown();
    mixer_ = std::make_unique<AudioMixer>();
    lastSync_ = Time::unscaledTime;
    bool ok = true;
    switch (backend) {
        case Backend::Sdl: {
            // Without a sound card ALSA fails noisily; the dummy driver keeps SDL's timing.
            // An SDL_AUDIODRIVER already set wins.
            if (headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
            std::string error;
            device_ = SdlAudioDevice::Open(*mixer_, &error);
            if (!device_) {
                Log::Warningf("audio: no output device (%s), sound is off", error.c_str());
                device_ = std::make_unique<NullAudioDevice>();
                ok = false;
            }
            break;
        }
        case Backend::Null:
            device_ = std::make_unique<NullAudioDevice>();
            break;
        case Backend::Recording:
            device_ = std::make_unique<RecordingAudioDevice>();
            break;
    }
    return ok;
}

void Audio::Shutdown() {
    attached_ = false;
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

void Audio::Notify(const AudioEvent& e) { device().OnEvent(e); }

}  // namespace engine
