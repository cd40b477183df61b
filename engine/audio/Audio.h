#pragma once
// The audio system: one mixer and its output device. Init opens SDL2 audio (forcing the
// "dummy" driver when headless) and falls back to the null device; the recording device is
// chosen by tests. Step, called once per frame (Attach installs it on a Player), releases
// finished voices and, when the device does not pull, moves voices on by real time.

#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"

namespace engine {

class Player;

class Audio {
public:
    // SdlOnFirstSound: the null device until a source first plays, then SDL2 as with Sdl.
    enum class Backend { Sdl, SdlOnFirstSound, Null, Recording };
    // Replaces the current device (stopping every voice). Returns false when SDL audio could
    // not be opened; the null device is used then.
    static bool Init(Backend backend, bool headless = false);
    static void Shutdown();
    static bool initialized() { return device_ != nullptr; }

    // Opened on first use with the null device when Init was not called.
    static AudioMixer& mixer();
    static AudioDevice& device();
    // The recording device, or null when another one is in use.
    static RecordingAudioDevice* recorder();

    static void Step(float unscaledDelta);
    static void Attach(Player& player);
    static void Notify(const AudioEvent& e);
    // One information line per sound started ("audio: play CLIP on OBJECT (volume V)"), for
    // debug runs that want to hear what plays without a sound card (setting audio.log_plays).
    static inline bool logPlays = false;
    // Until Step is first called (Attach), sources catch the voices up with the frame loop's
    // real time whenever they are asked about them, so that sounds still end.
    static void Sync();

private:
    static bool OpenSdl(bool headless);
    static inline bool attached_ = false;
    static inline bool sdlOnFirstSound_ = false;
    static inline double lastSync_ = 0;
    static inline std::unique_ptr<AudioMixer> mixer_;
    static inline std::unique_ptr<AudioDevice> device_;
};

}  // namespace engine
