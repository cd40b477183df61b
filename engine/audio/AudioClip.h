#pragma once
// Decoded sound: interleaved PCM as floats in [-1, 1], its channel count and sample rate.
// Immutable once made, so the mixer thread reads the samples without a lock.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace engine {

class AudioClip : public Object {
public:
    const char* TypeName() const override { return "AudioClip"; }

    // `data` holds frames * channels interleaved samples. Null when the shape is unusable.
    static Ref<AudioClip> Create(std::string name, std::vector<float> data, int channels,
                                 int frequency);
    // RIFF/WAVE bytes (any format SDL2 reads). Null, with a log line, when they do not decode.
    static Ref<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes);

    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Length in sample frames (one frame = one sample per channel).
    int samples() const { return static_cast<int>(data_.size() / channels_); }
    float length() const { return static_cast<float>(samples()) / frequency_; }
    const std::vector<float>& data() const { return data_; }

private:
    AudioClip(std::string name, std::vector<float> data, int channels, int frequency)
        : Object(std::move(name)),
          data_(std::move(data)),
          channels_(channels),
          frequency_(frequency) {}
    std::vector<float> data_;
    int channels_;
    int frequency_;
};

}  // namespace engine
