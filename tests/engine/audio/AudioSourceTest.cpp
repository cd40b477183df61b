/*
 * Checks what audio sources record when they play, pause or stop, how their settings reach a
 * voice, and when a sound counts as ended. The fixture tests use the recording backend and move
 * time by hand, through player frames of 0.1 s or a direct Audio::Step. The tests after them
 * choose their own backend: the null one is timed by Time::unscaledTime, while the SDL ones poll
 * until the device's thread has used up the clip or a deadline passes. Audio and Time are
 * process-wide, so every test initialises audio for itself and shuts it down at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "tests/support/LogCapture.h"

using namespace engine;

namespace {

// The clip is mono at 100 frames a second, so a frame lasts 10 ms and 0.35 s becomes 35 frames.
// The cast drops any fraction of a frame, so lengths should be multiples of 0.01 s.
Ref<AudioClip> Clip(const char* name, float seconds) {
    int frames = static_cast<int>(seconds * 100);
    return AudioClip::Create(name, std::vector<float>(frames, 0.1f), 1, 100);
}

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        scene.MakeCurrent();
        Audio::Init(Audio::Backend::Recording);
        rec = Audio::recorder();
        ASSERT_NE(rec, nullptr);
        // Ties audio to the player's frames: from here RunFrames moves the voices on, with no call
        // to Audio::Step.
        Audio::Attach(player);
    }
    void TearDown() override {
        // The scene goes first because destroying a source also ends its voices, which needs the
        // mixer that Shutdown takes down.
        scene.Clear();
        Audio::Shutdown();
    }
    FixedClock clock{0.1};
    Scene scene;
    // Takes the scene and the clock by reference and pointer, so it must stay declared after both:
    // members are built in this order and destroyed in reverse.
    Player player{scene, &clock};
    // Borrowed from Audio and fetched again for every test; it is not to be used after Shutdown.
    RecordingAudioDevice* rec = nullptr;
};

}  // namespace

TEST_F(AudioSourceTest, PlayRecordsValuesAndEndsWithTheClip) {
    auto go = GameObject::Create("Music");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("theme", 0.35f));
    src->setVolume(0.25f);
    src->setPitch(1.0f);
    src->Play();
    // Only Play has recorded an event; setting the clip, volume and pitch beforehand added none.
    ASSERT_EQ(rec->events.size(), 1u);
    const AudioEvent& e = rec->events[0];
    EXPECT_EQ(e.kind, AudioEvent::Kind::Play);
    EXPECT_EQ(e.clip, "theme");
    EXPECT_EQ(e.object, "Music");
    EXPECT_FLOAT_EQ(e.volume, 0.25f);
    EXPECT_FLOAT_EQ(e.pitch, 1.0f);
    EXPECT_FALSE(e.loop);
    EXPECT_TRUE(src->isPlaying());
    player.RunFrames(4);  // 0.3 s of real time heard
    EXPECT_TRUE(src->isPlaying());
    // The first frame starts at 0, so six frames reach 0.5 s, past the clip's 0.35 s.
    player.RunFrames(2);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, LoopKeepsPlayingUntilStopped) {
    auto go = GameObject::Create("Bgm");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("main", 0.2f));
    src->setLoop(true);
    src->Play();
    // Ten frames cover 0.9 s, more than four rounds of the 0.2 s clip, so a source that ignored
    // the loop flag would have ended long before.
    player.RunFrames(10);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_TRUE(rec->events.back().loop);
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(rec->events.back().kind, AudioEvent::Kind::Stop);
    // Stop rewinds, unlike Pause, which keeps the position.
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
}

// With logPlays every sound started is one line; stops, pauses and nothing played are silent.
TEST_F(AudioSourceTest, LogPlaysWritesALinePerSoundStarted) {
    auto go = GameObject::Create("Music");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("theme", 0.35f));
    src->setVolume(0.25f);
    src->setLoop(true);
    // Runs the same calls with the flag off and on; the first pass proves that nothing is logged
    // by default behaviour alone.
    for (bool on : {false, true}) {
        // Made anew in each pass, so the lines of one pass cannot show up in the other.
        testsupport::LogCapture log;
        Audio::logPlays = on;
        src->Play();
        src->Pause();
        src->UnPause();
        src->Stop();
        AudioSource::PlaySound(Clip("click", 0.1f), 0.5f, 1.25f);
        AudioSource::PlaySound(nullptr);
        // The flag is global, so it is cleared before the check and does not leak into later
        // tests.
        Audio::logPlays = false;
        std::vector<std::string> expected;
        // With the flag off the list stays empty. With it on there are exactly two lines: the
        // source's names its loop but no pitch, as none was set, and the one-shot's names its
        // pitch of 1.25.
        if (on)
            expected = {"audio: play theme on Music (volume 0.25, loop)",
                        "audio: play click on AudioListener (volume 0.50, pitch 1.25)"};
        EXPECT_EQ(log.Texts(), expected) << "logPlays " << on;
    }
}

TEST_F(AudioSourceTest, SettingsApplyToThePlayingVoiceAndClamp) {
    struct Case {
        float volume, pitch;
        bool mute;
        float wantVolume, wantPitch;
    };
    // Volume is held to 0..1 and pitch to 0..3: 1.5 and 5 become 1 and 3, while -1 and -2 both
    // become 0. Mute forces the heard volume to 0 but leaves the pitch alone.
    const Case cases[] = {
        {0.5f, 1.5f, false, 0.5f, 1.5f},
        {1.5f, 5.0f, false, 1.0f, 3.0f},
        {-1.0f, -2.0f, false, 0.0f, 0.0f},
        {0.8f, 1.0f, true, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto go = GameObject::Create("S");
        auto* src = go->AddComponent<AudioSource>();
        src->setClip(Clip("fx", 10));
        src->setVolume(c.volume);
        src->setPitch(c.pitch);
        src->setMute(c.mute);
        // Drops whatever the setup recorded, so events[0] is the one-shot.
        rec->events.clear();
        // A scale of 1 makes the recorded volume that of the source itself.
        src->PlayOneShot(Clip("hit", 1), 1);
        ASSERT_EQ(rec->events.size(), 1u);
        EXPECT_FLOAT_EQ(rec->events[0].volume, c.wantVolume) << c.volume;
        EXPECT_FLOAT_EQ(rec->events[0].pitch, c.wantPitch) << c.pitch;
        EXPECT_FLOAT_EQ(src->pitch(), c.wantPitch);
    }
    // A pitch change reaches a voice already playing: 0.5 s at pitch 2 is 1 s into the clip.
    auto go = GameObject::Create("P");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("long", 10));
    src->Play();
    src->setPitch(2);
    // Moves the voices on directly, without running a frame.
    Audio::Step(0.5f);
    EXPECT_NEAR(src->time(), 1.0f, 1e-4);
}

TEST_F(AudioSourceTest, OneShotPlayersReturnTheirSource) {
    auto click = Clip("click", 0.15f);
    AudioSource* a = AudioSource::PlaySound(click, 0.5f, 1.25f);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isPlaying());
    ASSERT_NE(AudioListener::current(), nullptr);
    // A sound played without a position sits on the listener's object.
    EXPECT_EQ(a->gameObject(), AudioListener::current()->gameObject());
    const AudioEvent& e = rec->events.back();
    EXPECT_EQ(e.kind, AudioEvent::Kind::PlayOneShot);
    EXPECT_EQ(e.clip, "click");
    EXPECT_FLOAT_EQ(e.volume, 0.5f);
    EXPECT_FLOAT_EQ(e.pitch, 1.25f);
    // The same listener source serves the next one; overlapping shots both count.
    AudioSource* b = AudioSource::PlaySound(click, 1, 1);
    EXPECT_EQ(a, b);
    // The second shot starts a voice of its own instead of replacing the first, though both share
    // one source.
    EXPECT_EQ(Audio::mixer().voiceCount(), 2);
    // Nothing to hear: no source reported.
    size_t before = rec->events.size();
    EXPECT_EQ(AudioSource::PlaySound(nullptr), nullptr);
    // A volume of 0.005 is treated like a missing clip: null comes back and no event is recorded.
    EXPECT_EQ(AudioSource::PlaySound(click, 0.005f), nullptr);
    EXPECT_EQ(rec->events.size(), before);
    // Three frames add 0.2 s, enough for the 0.15 s clip to end.
    player.RunFrames(3);
    EXPECT_FALSE(a->isPlaying());

    // At a point: its own object, gone once the sound ends.
    AudioSource* p = AudioSource::PlayClipAtPoint(click, {1, 2, 3}, 0.75f);
    ASSERT_NE(p, nullptr);
    // Taken while the object is alive. The handle turns false once the object is destroyed, so it
    // can be tested afterwards, when the raw pointer p must no longer be used.
    Ref<GameObject> holder(p->gameObject());
    EXPECT_EQ(holder->name(), "One shot audio");
    EXPECT_EQ(holder->transform()->position(), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(rec->events.back().volume, 0.75f);
    // One frame brings the sound to 0.1 s of its 0.15 s, so the object must still exist; three
    // more take it past the end.
    player.RunFrames(1);
    EXPECT_TRUE(holder);
    player.RunFrames(3);
    EXPECT_FALSE(holder);
    EXPECT_EQ(AudioSource::PlayClipAtPoint(nullptr, {}, 1), nullptr);
}

TEST_F(AudioSourceTest, DestroyAndDisableSilenceTheSource) {
    auto go = GameObject::Create("Gone");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("a", 10));
    src->Play();
    src->PlayOneShot(Clip("b", 10));
    // One voice for the source's own clip and one for the one-shot; deactivating the object must
    // end both.
    EXPECT_EQ(Audio::mixer().voiceCount(), 2);
    go->SetActive(false);
    EXPECT_EQ(Audio::mixer().voiceCount(), 0);
    go->SetActive(true);  // plays on enable again (playOnAwake)
    EXPECT_TRUE(src->isPlaying());
    scene.DestroyImmediate(go.get());
    EXPECT_EQ(Audio::mixer().voiceCount(), 0);
}

TEST_F(AudioSourceTest, PauseHoldsPositionAndNewClipStops) {
    auto go = GameObject::Create("P");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("a", 10));
    src->Play();
    Audio::Step(0.5f);
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    // Time that passes during the pause must not count: the position stays at 0.5 s instead of
    // moving to 1.5 s.
    Audio::Step(1.0f);
    src->UnPause();
    EXPECT_NEAR(src->time(), 0.5f, 1e-4);
    // Index 0 is the Play, so the pause and its release follow at 1 and 2.
    EXPECT_EQ(rec->events[1].kind, AudioEvent::Kind::Pause);
    EXPECT_EQ(rec->events[2].kind, AudioEvent::Kind::UnPause);
    // Changing the clip ends the sound in progress; the new clip waits for its own Play.
    src->setClip(Clip("b", 1));
    EXPECT_FALSE(src->isPlaying());
}

TEST(AudioSyncTest, WithoutAStepSoundsEndWithTheFrameLoopsTime) {
    Time::Reset();
    Scene scene;
    scene.MakeCurrent();
    Audio::Init(Audio::Backend::Null);
    auto go = GameObject::Create("S");
    auto* src = go->AddComponent<AudioSource>();
    src->setClip(Clip("a", 0.5f));
    src->Play();
    // No player is attached and Step is not called, so the source can learn of passing time only
    // from this value. At 0.25 s the 0.5 s clip is half way, and at 0.75 s it is over.
    Time::unscaledTime = 0.25;
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.25f, 1e-4);
    Time::unscaledTime = 0.75;
    EXPECT_FALSE(src->isPlaying());
    scene.Clear();
    Audio::Shutdown();
    Time::Reset();
}

TEST(AudioDeviceTest, SdlDummyDriverPullsTheMixer) {
    ASSERT_TRUE(Audio::Init(Audio::Backend::Sdl, true));
    EXPECT_TRUE(Audio::device().pulls());
    EXPECT_STREQ(Audio::device().Name(), "sdl:dummy");
    // SDL's thread consumes the voice in real time: a 50 ms clip ends without any Step.
    auto& m = Audio::mixer();
    auto id = m.Start(AudioClip::Create("blip", std::vector<float>(2205, 0.1f), 1, 44100), {});
    // Bounds the wait, so a device that never pulls fails the check below instead of hanging the
    // run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m.IsPlaying(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(m.IsPlaying(id));
    Audio::Shutdown();
}

// A headless launch picks SDL's dummy driver when audio starts, not with the first sound: by then
// the download thread may be reading the environment, which setenv would change under it.
TEST(AudioDeviceTest, SdlOnFirstSoundSettlesTheEnvironmentAtStart) {
    const char* had = std::getenv("SDL_AUDIODRIVER");
    // Copied before unsetenv, as the pointer from getenv need not stay valid once the environment
    // changes.
    std::string saved = had ? had : "";
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(Audio::Init(Audio::Backend::SdlOnFirstSound, true));
    const char* now = std::getenv("SDL_AUDIODRIVER");
    EXPECT_STREQ(now ? now : "(unset)", "dummy");
    // The variable is settled although no SDL device is open yet.
    EXPECT_STREQ(Audio::device().Name(), "null");
    Audio::Shutdown();
    if (had) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

// A launch opens its output with the first sound, by either way of playing one; until then the
// null device stands in and no audio thread runs.
TEST(AudioDeviceTest, SdlOnFirstSoundOpensWhenASourceFirstPlays) {
    // Each pass starts and shuts down audio for itself, so both ways of playing begin from the
    // null device.
    for (bool oneShot : {false, true}) {
        SCOPED_TRACE(oneShot ? "PlayOneShot" : "Play");
        Time::Reset();
        Scene scene;
        scene.MakeCurrent();
        ASSERT_TRUE(Audio::Init(Audio::Backend::SdlOnFirstSound, true));
        EXPECT_STREQ(Audio::device().Name(), "null");
        auto go = GameObject::Create("S");
        auto* src = go->AddComponent<AudioSource>();
        auto blip = AudioClip::Create("blip", std::vector<float>(2205, 0.1f), 1, 44100);
        src->setVolume(0.5f);  // settings before the first sound keep to the null device
        src->setClip(blip);
        EXPECT_STREQ(Audio::device().Name(), "null");
        // Either call has to open the device before its voice starts, so the name changes as soon
        // as it returns.
        if (oneShot) src->PlayOneShot(blip, 1);
        else src->Play();
        EXPECT_STREQ(Audio::device().Name(), "sdl:dummy");
        EXPECT_TRUE(Audio::device().pulls());
        // SDL's thread consumes the voice that opened the device: it ends without any Step.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (src->isPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(src->isPlaying());
        scene.Clear();
        Audio::Shutdown();
    }
}
