/*
 * Checks that audio components keep their settings through two copies: from a JSON template to an
 * instance, and from that live instance to a clone. The scene, the audio backend and the component
 * types are set up before the template is parsed, and the scene is cleared before audio shuts
 * down.
 */
#include <gtest/gtest.h>

#include "engine/asset/AudioRegistry.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"

using namespace engine;

TEST(AudioRegistryTest, TemplatesCarrySourcesAndCopiesKeepTheirSettings) {
    Scene scene;
    scene.MakeCurrent();
    Audio::Init(Audio::Backend::Recording);
    audio::RegisterComponents(ComponentRegistry::Get());
    auto prefab = Prefab::FromJson("music", R"({"name": "BackgroundMusic", "components": [
        {"type": "AudioSource", "loop": true, "volume": 0.25, "pitch": 1.5, "mute": true,
         "playOnAwake": false},
        {"type": "AudioListener"}]})");
    Ref<GameObject> go = Instantiate(*prefab);
    ASSERT_TRUE(go);
    auto* src = go->GetComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->loop());
    EXPECT_FLOAT_EQ(src->volume(), 0.25f);
    EXPECT_FLOAT_EQ(src->pitch(), 1.5f);
    EXPECT_TRUE(src->mute());
    EXPECT_FALSE(src->playOnAwake);
    EXPECT_FALSE(src->clip());
    EXPECT_NE(go->GetComponent<AudioListener>(), nullptr);

    // Set after the first copy, so the clone can only get the clip from the live object.
    src->setClip(AudioClip::Create("main", std::vector<float>(10), 1, 10));
    Ref<GameObject> copy = Instantiate(*go);
    auto* c = copy->GetComponent<AudioSource>();
    ASSERT_NE(c, nullptr);
    // Compares addresses: the clone shares the clip.
    EXPECT_EQ(c->clip().get(), src->clip().get());
    EXPECT_TRUE(c->loop());
    EXPECT_FLOAT_EQ(c->volume(), 0.25f);
    EXPECT_FLOAT_EQ(c->pitch(), 1.5f);
    scene.Clear();
    Audio::Shutdown();
}
