/*
 * Drives the mixer directly, without a device or scene, and checks samples and clip times against
 * hand-worked numbers. Clips go in through Start, which returns a voice id; Render then produces
 * interleaved stereo and moves the voices on, while Advance moves them without output. Clips and
 * mixer mostly run at 100 Hz, so one frame is 0.01 s and expected times can be read off the frame
 * counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"

using namespace engine;

namespace {
// Samples are interleaved, with frame f and channel c at f * channels + c. Channel 0 holds 0.5 and
// any other -0.25, so swapped or wrongly mixed sides show in both sign and size.
Ref<AudioClip> Flat(int frames, int channels, int rate, float scale = 1) {
    std::vector<float> d(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) d[f * channels + c] = scale * (c == 0 ? 0.5f : -0.25f);
    return AudioClip::Create("flat", std::move(d), channels, rate);
}
}  // namespace

TEST(AudioClipTest, ShapeAndRejects) {
    auto c = Flat(100, 2, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples(), 100);
    EXPECT_FLOAT_EQ(c->length(), 1.0f);
    // Three samples do not divide into two-channel frames, so no clip is made; zero channels and a
    // zero rate are refused as well.
    EXPECT_FALSE(AudioClip::Create("odd", std::vector<float>(3), 2, 100));
    EXPECT_FALSE(AudioClip::Create("nochan", std::vector<float>(4), 0, 100));
    EXPECT_FALSE(AudioClip::Create("norate", std::vector<float>(4), 1, 0));
}

TEST(AudioClipTest, DecodesWavAndRejectsGarbage) {
    // 16-bit mono PCM, 4 frames: 0, 16384, -16384, 32767.
    const int16_t pcm[] = {0, 16384, -16384, 32767};
    std::string bytes;
    // WAV numbers are little-endian, so the low byte goes out first; the cast to char keeps just
    // the lowest eight bits of each shift.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
    };
    auto put16 = [&](uint16_t v) {
        bytes += char(v);
        bytes += char(v >> 8);
    };
    auto tag = [&](const char* t) { bytes.append(t, 4); };
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus the samples.
    put32(36 + sizeof pcm);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    // Format 1 is PCM, followed by one channel, 8000 frames per second, 16000 bytes per second, 2
    // bytes per frame and 16 bits per sample. The byte rate and frame size must agree with the
    // others.
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    tag("data");
    put32(sizeof pcm);
    for (int16_t s : pcm) put16(static_cast<uint16_t>(s));
    std::vector<uint8_t> wav(bytes.begin(), bytes.end());
    auto clip = AudioClip::FromWav("beep", wav);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8000);
    ASSERT_EQ(clip->samples(), 4);
    // 16384 is half of the 16-bit range, and the tolerance accepts scaling by either 32767 or
    // 32768.
    EXPECT_NEAR(clip->data()[1], 0.5f, 1e-3);
    EXPECT_NEAR(clip->data()[2], -0.5f, 1e-3);
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(AudioClip::FromWav("junk", junk));
}

TEST(AudioMixerTest, MixesVolumeAndChannels) {
    struct Case {
        int channels;
        float volume;
        float master;
        float wantL, wantR;
    };
    const Case cases[] = {
        {1, 1.0f, 1.0f, 0.5f, 0.5f},  // mono goes to both sides
        {2, 1.0f, 1.0f, 0.5f, -0.25f},   {2, 0.5f, 1.0f, 0.25f, -0.125f},
        {2, 1.0f, 0.5f, 0.25f, -0.125f},  // master (listener) volume
        {2, 2.0f, 1.0f, 0.5f, -0.25f},    // volume clamps to 1
    };
    for (const auto& c : cases) {
        AudioMixer m(100);
        m.setMasterVolume(c.master);
        ASSERT_NE(m.Start(Flat(50, c.channels, 100), {c.volume, 1, false}), 0u);
        // Room for four stereo frames: out[0] is the first left sample and out[7] the last right
        // one, so both ends of the block are checked.
        float out[8];
        m.Render(out, 4);
        EXPECT_NEAR(out[0], c.wantL, 1e-6) << c.channels << " " << c.volume;
        EXPECT_NEAR(out[7], c.wantR, 1e-6) << c.channels << " " << c.volume;
    }
}

TEST(AudioMixerTest, VoicesSumAndEndOrLoop) {
    AudioMixer m(100);
    auto a = m.Start(Flat(10, 1, 100), {1, 1, false});
    auto b = m.Start(Flat(10, 1, 100), {1, 1, true});
    std::vector<float> out(2 * 8);
    m.Render(out.data(), 8);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);  // two voices add up
    m.Render(out.data(), 8);          // 16 frames in: the one-shot ran out at 10
    EXPECT_FALSE(m.IsPlaying(a));
    EXPECT_TRUE(m.IsPlaying(b));
    EXPECT_NEAR(out[2 * 7], 0.5f, 1e-6);  // only the looping voice is left
    // The one-shot has ended but is only expected to be gone from the count after Reap.
    m.Reap();
    EXPECT_EQ(m.voiceCount(), 1);
    EXPECT_NEAR(m.TimeOf(b), 0.06f, 1e-5);  // 16 frames wrapped at 10
}

TEST(AudioMixerTest, PitchChangesRateAndAdvanceMovesTime) {
    struct Case {
        float pitch;
        double seconds;
        bool loop;
        bool playing;
        float time;
    };
    // Clip time is seconds times pitch on a 1 s clip: 0.4 s at pitch 2 reaches 0.8, 0.6 s would
    // reach 1.2 and so ends the voice, and a looping 1.25 s wraps to 0.25.
    const Case cases[] = {
        {1.0f, 0.5, false, true, 0.5f},  {2.0f, 0.4, false, true, 0.8f},
        {2.0f, 0.6, false, false, 0},    {0.5f, 1.0, false, true, 0.5f},
        {1.0f, 1.25, true, true, 0.25f}, {0.0f, 5.0, false, true, 0.0f},  // pitch 0 holds still
    };
    for (const auto& c : cases) {
        AudioMixer m(100);
        auto id = m.Start(Flat(100, 1, 100), {1, c.pitch, c.loop});
        m.Advance(c.seconds);
        EXPECT_EQ(m.IsPlaying(id), c.playing) << c.pitch << " " << c.seconds;
        if (c.playing) {
            EXPECT_NEAR(m.TimeOf(id), c.time, 1e-4) << c.pitch << " " << c.seconds;
        }
    }
    // Rendering at pitch 2 consumes two clip frames per output frame.
    AudioMixer m(100);
    auto id = m.Start(Flat(100, 1, 100), {1, 2, false});
    std::vector<float> out(2 * 10);
    m.Render(out.data(), 10);
    EXPECT_NEAR(m.TimeOf(id), 0.2f, 1e-5);
}

TEST(AudioMixerTest, StopPauseAndNothingToPlay) {
    AudioMixer m(100);
    EXPECT_EQ(m.Start(nullptr, {}), 0u);
    // A null clip and a clip without frames both give id 0, the value that means no voice was
    // started.
    EXPECT_EQ(m.Start(AudioClip::Create("empty", {}, 1, 100), {}), 0u);
    auto id = m.Start(Flat(100, 1, 100), {});
    m.SetPaused(id, true);
    m.Advance(0.5);
    // A paused voice counts as not playing, yet it keeps its id and its position, so the 0.5 s
    // that passed meanwhile leave the time at 0.
    EXPECT_FALSE(m.IsPlaying(id));
    m.SetPaused(id, false);
    EXPECT_NEAR(m.TimeOf(id), 0.0f, 1e-6);
    m.setPaused(true);  // the listener's pause holds every voice
    // Filled with nines so the zero below proves that a paused mixer writes silence instead of
    // leaving the buffer untouched.
    float out[4] = {9, 9, 9, 9};
    m.Render(out, 2);
    EXPECT_EQ(out[0], 0.0f);
    m.setPaused(false);
    m.Stop(id);
    EXPECT_FALSE(m.IsPlaying(id));
    EXPECT_EQ(m.voiceCount(), 0);
}
