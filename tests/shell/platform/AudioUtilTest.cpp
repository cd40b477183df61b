/*
 * Checks AudioUtil's sound and music calls by the clip paths they request and the state of the
 * resulting AudioSource. A clip loader installed through Wiring records each path and returns a
 * short generated clip, so no audio files are needed. The on/off switches come from PlayerPrefs,
 * kept in a temporary file. AudioUtil holds its music source and track name in static state, so
 * Reset has to run between tests, and between table rows that expect a fresh start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "shell/env/Wiring.h"
#include "shell/platform/AudioUtil.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class AudioUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing a
        // file.
        prefs =
            fs::temp_directory_path() / ("audio_util_prefs_" + std::to_string(getpid()) + ".json");
        // Has to come before Open, so that values left by an earlier process with the same id are
        // not loaded.
        fs::remove(prefs);
        PlayerPrefs::Open(prefs.string());
        PlayerPrefs::DeleteAll();
        Audio::Init(Audio::Backend::Null, true);
        scene.MakeCurrent();
        AudioUtil::Reset();
        Wiring::Get().audioClip = [this](const std::string& path) -> Ref<AudioClip> {
            loaded.push_back(path);
            // 4410 samples on one channel at 44100 Hz make a clip of 0.1 seconds.
            return AudioClip::Create(path, std::vector<float>(4410, 0.1f), 1, 44100);
        };
    }
    void TearDown() override {
        AudioUtil::Reset();
        // The loader captures this fixture, so it must not stay installed after the fixture is
        // gone.
        Wiring::Get().audioClip = nullptr;
        scene.Clear();
        PlayerPrefs::DeleteAll();
        fs::remove(prefs);
    }
    fs::path prefs;
    Scene scene;
    std::vector<std::string> loaded;
};

// Only a stored 1 turns a switch on; a missing key or a 2 counts as off. When off, the calls load
// no clip at all, which the list of paths confirms.
TEST_F(AudioUtilTest, SwitchesAreOnOnlyAtOne) {
    struct Row {
        const char* name;
        int value;  // -1: no value stored
        bool on;
    };
    for (Row row : {Row{"absent", -1, false}, Row{"one", 1, true}, Row{"two", 2, false},
                    Row{"zero", 0, false}}) {
        SCOPED_TRACE(row.name);
        // Removes the previous row's values; the "absent" row relies on the keys not existing.
        PlayerPrefs::DeleteAll();
        loaded.clear();
        if (row.value >= 0) {
            PlayerPrefs::SetInt("isPlaySound", row.value);
            PlayerPrefs::SetInt("isPlayMusic", row.value);
        }
        EXPECT_EQ(AudioUtil::IsPlaySound(), row.on);
        EXPECT_EQ(AudioUtil::IsPlayMusic(), row.on);
        AudioSource* s = AudioUtil::PlayEffectSound("click");
        EXPECT_EQ(s != nullptr, row.on);
        AudioUtil::playMainBgm();
        EXPECT_EQ(AudioUtil::backgroundMusic.get() != nullptr, row.on);
        if (row.on)
            EXPECT_EQ(loaded, (std::vector<std::string>{"audio/effect/click", "audio/main"}));
        else EXPECT_TRUE(loaded.empty());
        // Without this, the music source made in the "one" row would still be set in the rows that
        // expect none.
        AudioUtil::Reset();
    }
}

// With false the path gets the prefix "audio/", with true it is used as given. Effect sounds get
// "audio/effect/".
TEST_F(AudioUtilTest, SoundPaths) {
    PlayerPrefs::SetInt("isPlaySound", 1);
    AudioUtil::PlaySound("ui/open", false);
    AudioUtil::PlaySound("sfx/raw/boom", true);
    AudioUtil::PlayEffectSound("click");
    EXPECT_EQ(loaded,
              (std::vector<std::string>{"audio/ui/open", "sfx/raw/boom", "audio/effect/click"}));
    // A loader that finds nothing returns an empty reference, and PlaySound then returns null.
    Wiring::Get().audioClip = [](const std::string&) { return Ref<AudioClip>(); };
    EXPECT_EQ(AudioUtil::PlaySound("missing", false), nullptr);
}

TEST_F(AudioUtilTest, MainMusicAssignsItsClipOnceUntilStopped) {
    PlayerPrefs::SetInt("isPlayMusic", 1);
    AudioUtil::playMainBgm();
    AudioSource* src = AudioUtil::backgroundMusic.get();
    ASSERT_NE(src, nullptr);
    // Moves volume and pitch away from their usual values, so the next call visibly sets them back
    // to 0.25 and 1 although it loads no clip.
    src->setVolume(1);
    src->setPitch(2);
    AudioUtil::playMainBgm();
    EXPECT_EQ(loaded, (std::vector<std::string>{"audio/main"}));
    EXPECT_FLOAT_EQ(src->volume(), 0.25f);
    EXPECT_FLOAT_EQ(src->pitch(), 1);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(AudioUtil::curMusic, "main");

    // Stopping clears the track name but keeps the source, so playing the same track again
    // requests its clip a second time.
    AudioUtil::StopMusic();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(AudioUtil::curMusic, std::nullopt);
    AudioUtil::playMainBgm();
    EXPECT_EQ(loaded, (std::vector<std::string>{"audio/main", "audio/main"}));
    EXPECT_EQ(AudioUtil::backgroundMusic.get(), src);  // the same source, kept
    EXPECT_TRUE(src->isPlaying());

    // The switch going off does not stop a running track; the next call does nothing.
    PlayerPrefs::SetInt("isPlayMusic", 0);
    AudioUtil::PalyBgMusic("battle", true, 0.5f, 1);
    EXPECT_EQ(AudioUtil::curMusic, "main");
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(AudioUtilTest, BackgroundMusicChildIsUsedWhenPresent) {
    PlayerPrefs::SetInt("isPlayMusic", 1);
    auto root = GameObject::Create("UI_Root");
    auto child = GameObject::Create("BackgroundMusic");
    child->transform()->SetParent(root->transform(), false);
    AudioSource* own = child->AddComponent<AudioSource>();
    // Set on purpose to differ from the looping source that is made when none exists, so a change
    // to it would be noticed.
    own->setLoop(false);
    size_t objects = scene.objectCount();
    AudioUtil::PalyBgMusic("town", false, 0.6f, 1.1f);
    EXPECT_EQ(AudioUtil::backgroundMusic.get(), own);
    EXPECT_FALSE(own->loop());  // its own setting
    EXPECT_EQ(scene.objectCount(), objects);
    EXPECT_EQ(own->clip()->name(), "audio/town");
}

// Two rows end with a new unnamed object at the top of the scene. In the third the existing child
// lacks only a source, so one is added to it and the object count stays the same.
TEST_F(AudioUtilTest, WithoutTheChildANewLoopingObjectIsMade) {
    PlayerPrefs::SetInt("isPlayMusic", 1);
    struct Row {
        const char* name;
        bool uiRoot;
        bool childWithoutSource;
    };
    for (Row row : {Row{"no UI_Root", false, false}, Row{"UI_Root only", true, false},
                    Row{"child without a source", true, true}}) {
        SCOPED_TRACE(row.name);
        // Both steps are needed: one removes the previous row's objects, the other the source
        // AudioUtil still holds from them.
        scene.Clear();
        AudioUtil::Reset();
        Ref<GameObject> child;
        if (row.uiRoot) {
            auto root = GameObject::Create("UI_Root");
            if (row.childWithoutSource) {
                child = GameObject::Create("BackgroundMusic");
                child->transform()->SetParent(root->transform(), false);
            }
        }
        // Counted after the row's own objects are in place, so a difference comes from the music
        // call alone.
        size_t objects = scene.objectCount();
        AudioUtil::playMainBgm();
        AudioSource* src = AudioUtil::backgroundMusic.get();
        ASSERT_NE(src, nullptr);
        EXPECT_TRUE(src->loop());
        EXPECT_TRUE(src->isPlaying());
        if (row.childWithoutSource) {
            EXPECT_EQ(src->gameObject(), child.get());
            EXPECT_EQ(scene.objectCount(), objects);
        } else {
            EXPECT_EQ(src->gameObject()->name(), "");
            EXPECT_EQ(src->gameObject()->transform()->parent(), nullptr);
            EXPECT_EQ(scene.objectCount(), objects + 1);
        }
    }
}

}  // namespace
