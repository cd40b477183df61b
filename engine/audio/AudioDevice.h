#pragma once
// Output back-ends of the mixer. The SDL2 device pulls mixed frames on SDL's audio thread
// (the "dummy" driver when headless); the null device plays nothing; the recording device
// keeps every play and stop with the values it was played with, for tests. Devices that do
// not pull let the frame loop move the voices on by real time (Audio::Step).

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"

namespace engine {

struct AudioEvent {
    enum class Kind { Play, PlayOneShot, Stop, Pause, UnPause };
    Kind kind;
    std::string clip;     // clip name, empty when none
    std::string object;   // name of the source's scene object
    uint64_t source = 0;  // instance id of the AudioSource
    float volume = 1;     // effective volume (source x one-shot scale, mute applied)
    float pitch = 1;
    bool loop = false;
};
const char* AudioEventKindName(AudioEvent::Kind kind);

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* Name() const = 0;
    // True when the device consumes the mixer on its own thread.
    virtual bool pulls() const = 0;
    virtual void OnEvent(const AudioEvent&) {}
};

class NullAudioDevice : public AudioDevice {
public:
    const char* Name() const override { return "null"; }
    bool pulls() const override { return false; }
};

class RecordingAudioDevice : public AudioDevice {
public:
    const char* Name() const override { return "recording"; }
    bool pulls() const override { return false; }
    void OnEvent(const AudioEvent& e) override { events.push_back(e); }
    std::vector<AudioEvent> events;
};

class SdlAudioDevice : public AudioDevice {
public:
    // Opens the default output for `mixer`; null with `error` set when SDL has no device.
    static std::unique_ptr<SdlAudioDevice> Open(AudioMixer& mixer, std::string* error);
    ~SdlAudioDevice() override;
    const char* Name() const override { return driver_.c_str(); }
    bool pulls() const override { return true; }

private:
    SdlAudioDevice() = default;
    static void Callback(void* self, unsigned char* stream, int len);
    AudioMixer* mixer_ = nullptr;
    unsigned device_ = 0;
    std::string driver_;
};

}  // namespace engine
