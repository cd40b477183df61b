#include "engine/audio/AudioDevice.h"

#include <string>

#include "engine/sdl/Sdl.h"

namespace engine {

const char* AudioEventKindName(AudioEvent::Kind kind) {
    switch (kind) {
        case AudioEvent::Kind::Play:
            return "Play";
        case AudioEvent::Kind::PlayOneShot:
            return "PlayOneShot";
        case AudioEvent::Kind::Stop:
            return "Stop";
        case AudioEvent::Kind::Pause:
            return "Pause";
        case AudioEvent::Kind::UnPause:
            return "UnPause";
    }
    return "?";
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(AudioMixer& mixer, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> dev(new SdlAudioDevice());
    dev->mixer_ = &mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = mixer.rate();
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    // The dummy driver plays nowhere and sleeps one buffer per callback (whole milliseconds,
    // rounded down), which closing the device waits out: small buffers keep headless runs from
    // lingering at exit. 64 frames is the smallest that still sleeps (1 ms); below it the
    // driver's thread would spin.
    const char* current = SDL_GetCurrentAudioDriver();
    bool dummy = current && std::string(current) == "dummy";
    want.samples = dummy ? 64 : 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = dev.get();
    // No allowed changes: SDL converts to whatever the hardware takes.
    dev->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev->device_ == 0) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    dev->driver_ = std::string("sdl:") + (driver ? driver : "?");
    SDL_PauseAudioDevice(dev->device_, 0);
    return dev;
}

SdlAudioDevice::~SdlAudioDevice() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::Callback(void* self, unsigned char* stream, int len) {
    auto* dev = static_cast<SdlAudioDevice*>(self);
    int frames = len / static_cast<int>(sizeof(float) * AudioMixer::kChannels);
    dev->mixer_->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine
