/*
 * Builds clips from ready float samples or from WAV bytes. FromWav has SDL parse the bytes,
 * converts the sample format alone to native float in a scratch buffer, keeping channels and rate,
 * then hands the samples to Create for the shape check. Failures return null, logged in FromWav
 * but not in Create.
 */
#include "engine/audio/AudioClip.h"

#include "engine/sdl/Sdl.h"

#include <cstring>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Audio};
}  // namespace

namespace engine {

Ref<AudioClip> AudioClip::Create(std::string name, std::vector<float> data, int channels,
                                 int frequency) {
    // Empty `data` passes and gives a clip of zero frames.
    if (channels <= 0 || frequency <= 0 || data.size() % static_cast<size_t>(channels) != 0)
        return nullptr;
    return Ref<AudioClip>(new AudioClip(std::move(name), std::move(data), channels, frequency));
}

Ref<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // The 1 makes SDL close `rw` whether or not loading succeeds.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
        kLog.Errorf("audio clip %s: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    if (spec.channels == 0 || len == 0) {
        SDL_FreeWAV(buf);
        kLog.Errorf("audio clip %s: no samples", name.c_str());
        return nullptr;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels,
                          spec.freq) < 0) {
        SDL_FreeWAV(buf);
        kLog.Errorf("audio clip %s: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for growth: 4000 bytes of 16-bit samples
    // with len_mult 2 take 8000.
    std::vector<Uint8> work(static_cast<size_t>(len) * (cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::memcpy(work.data(), buf, len);
    SDL_FreeWAV(buf);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        kLog.Errorf("audio clip %s: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    // Without a conversion len_cvt is not filled in, so the loaded length counts.
    size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
    size_t count = outBytes / sizeof(float);
    // Drops a trailing partial frame, which Create would refuse: 2001 stereo floats become 2000.
    count -= count % spec.channels;
    if (count == 0) {
        kLog.Errorf("audio clip %s: no samples", name.c_str());
        return nullptr;
    }
    std::vector<float> data(count);
    std::memcpy(data.data(), work.data(), count * sizeof(float));
    return Create(std::move(name), std::move(data), spec.channels, spec.freq);
}

}  // namespace engine
