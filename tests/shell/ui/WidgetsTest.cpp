// Buttons, the click sound and the blinking alpha, driven through the toolkit's pointer events.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/audio/Audio.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Wiring.h"
#include "shell/platform/AudioUtil.h"
#include "shell/ui/AlphaTweenLoop.h"
#include "shell/ui/MyButtonPlaySound.h"
#include "shell/ui/SimpleButton.h"
#include "shell/ui/UIRootExtend.h"
#include "shell/ui/WidgetRegistry.h"
#include "tests/engine/ui/UITest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Adds a private preferences file, silent audio and a record of requested clips to the UI fixture.
// The two pictures differ in both width and height, so a button's size alone shows which of them
// it took.
class Widgets : public uitest::UIFixture {
protected:
    fs::path prefs;
    std::vector<std::string> played;
    Ref<Texture2D> normal = uitest::SolidTexture(40, 20, {255, 255, 255, 255});
    Ref<Texture2D> pressed = uitest::SolidTexture(50, 30, {255, 0, 0, 255});

    // The base fixture comes first, since it provides the scene the buttons are put in. The
    // preferences are then moved to a file of this process and emptied, so stored settings cannot
    // affect a test, and the sound switch is turned on because the sound tests start from there.
    void SetUp() override {
        UIFixture::SetUp();
        prefs =
            fs::temp_directory_path() / ("ui_widgets_prefs_" + std::to_string(getpid()) + ".json");
        fs::remove(prefs);
        PlayerPrefs::Open(prefs.string());
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetInt("isPlaySound", 1);
        Audio::Init(Audio::Backend::Null, true);
        AudioUtil::Reset();
        // Stands in for clip loading: it notes the path and returns a mono clip of 441 samples at
        // 44100 Hz, which is 10 ms. It captures the fixture, so TearDown has to clear it before
        // the fixture is destroyed.
        Wiring::Get().audioClip = [this](const std::string& path) -> Ref<AudioClip> {
            played.push_back(path);
            return AudioClip::Create(path, std::vector<float>(441, 0.1f), 1, 44100);
        };
    }
    void TearDown() override {
        AudioUtil::Reset();
        Wiring::Get().audioClip = nullptr;
        UIFixture::TearDown();
        PlayerPrefs::DeleteAll();
        fs::remove(prefs);
    }
    // A button at the centre: normal picture 40 x 20, collider, a label child.
    SimpleButton* Button(int scale = 100, bool withPress = true) {
        GameObject* go = Child(root, "btn");
        auto* tex = go->AddComponent<UITexture>();
        tex->mainTexture = normal;
        go->AddComponent<BoxCollider>();
        Child(go, "text")->AddComponent<UILabel>()->setText("OK");
        // The template fields are in place before the component wakes, as a copy does it.
        auto* b = new SimpleButton();
        b->scale = scale;
        if (withPress) b->pressTexture = pressed;
        go->Attach(b);
        return b;
    }
};

// A scale of 120 becomes 1.2 on x and y, with z left at 1. The normal picture is taken from the
// texture already on the widget, which is how a release can put it back. Pressing swaps both the
// picture and the size, from 40 x 20 to 50 x 30.
TEST_F(Widgets, ButtonShowsItsPicturesAtItsScale) {
    SimpleButton* b = Button(120);
    UITexture* pic = b->picture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(b->normalTexture, Ref<Texture>(normal));
    EXPECT_EQ(b->transform()->localScale(), Vector3(1.2f, 1.2f, 1));
    EXPECT_EQ(pic->width(), 40);

    Down(Px(0, 0));
    EXPECT_EQ(pic->mainTexture, Ref<Texture>(pressed));
    EXPECT_EQ(pic->width(), 50);
    EXPECT_EQ(pic->height(), 30);
    Up(Px(0, 0));
    EXPECT_EQ(pic->mainTexture, Ref<Texture>(normal));
    EXPECT_EQ(pic->width(), 40);

    b->SetImageScale(50);
    EXPECT_EQ(b->scale, 50);
    EXPECT_EQ(b->transform()->localScale(), Vector3(0.5f, 0.5f, 1));
}

// A sliced picture is stretched to the size set by its user, so a press may change the texture but
// not the dimensions. The 200 x 80 used here matches neither picture.
TEST_F(Widgets, SlicedPictureKeepsItsSizeWhenPressed) {
    SimpleButton* b = Button(100);
    UITexture* pic = b->picture();
    pic->type = UITexture::Type::Sliced;
    pic->SetDimensions(200, 80);
    Down(Px(0, 0));
    EXPECT_EQ(pic->mainTexture, Ref<Texture>(pressed));
    EXPECT_EQ(pic->width(), 200);
    EXPECT_EQ(pic->height(), 80);
    Up(Px(0, 0));
}

TEST_F(Widgets, PressesChangeNothingWithoutPressPictureOrWhenPressesAreOff) {
    SimpleButton* noPress = Button(100, false);
    Down(Px(0, 0));
    EXPECT_EQ(noPress->picture()->mainTexture, Ref<Texture>(normal));
    Up(Px(0, 0));
    // The next button is created at the same spot, so this one is switched off to let the pointer
    // reach the other.
    noPress->gameObject()->SetActive(false);

    SimpleButton* off = Button();
    off->enPress = false;
    Down(Px(0, 0));
    EXPECT_EQ(off->picture()->mainTexture, Ref<Texture>(normal));
    Up(Px(0, 0));
}

// setAction replaces the callback instead of adding to it, so one click raises only the second
// counter.
TEST_F(Widgets, ActionKeepsTheLastCallback) {
    SimpleButton* b = Button();
    int first = 0, second = 0;
    b->setAction([&] { ++first; });
    b->setAction([&] { ++second; });
    Click(Px(0, 0));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(static_cast<bool>(b->action()));
}

// Disabling blocks clicks, clears enPress, and by default turns the picture black and the label
// grey. Enabling sets fixed colours again: white for the picture and a yellow for the label.
TEST_F(Widgets, DisabledButtonGetsNoClickAndGreysOut) {
    SimpleButton* b = Button();
    UILabel* label = b->gameObject()->GetComponentInChildren<UILabel>();
    int clicks = 0;
    b->setAction([&] { ++clicks; });

    b->enable(false);
    Click(Px(0, 0));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->enPress);
    EXPECT_EQ(b->picture()->color, Color(0, 0, 0, 1));
    EXPECT_EQ(label->color, Color(0.5f, 0.5f, 0.5f, 1));

    b->enable(true);
    Click(Px(0, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->picture()->color, Color(1, 1, 1, 1));
    EXPECT_EQ(label->color, Color(1, 0.92156863f, 0.015686275f, 1));

    // Without the colour change the picture and the label keep theirs.
    b->enable(false, false);
    Click(Px(0, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->picture()->color, Color(1, 1, 1, 1));
    EXPECT_EQ(label->color, Color(1, 0.92156863f, 0.015686275f, 1));
}

// The button adds the texture widget it needs but not a collider, and enable() throws when there
// is none. Code that disables buttons therefore has to give them a collider first.
TEST_F(Widgets, ButtonWithoutColliderCannotBeDisabledQuietly) {
    GameObject* go = Child(root, "bare");
    auto* b = go->AddComponent<SimpleButton>();
    EXPECT_NE(b->picture(), nullptr);  // a texture widget was added
    EXPECT_THROW(b->enable(false), std::runtime_error);
}

TEST_F(Widgets, EveryButtonSoundsOnReleaseOnly) {
    FixedClock clock;
    Player player(scene, &clock);
    SimpleButton* b = Button();
    // The sound component is added in Start, which runs with the first frame and not when the
    // button is attached. Without this frame the lookup below would find nothing.
    player.RunFrame();  // Start adds the sound
    auto* sound = b->gameObject()->GetComponent<MyButtonPlaySound>();
    ASSERT_NE(sound, nullptr);
    Down(Px(0, 0));
    EXPECT_TRUE(played.empty());  // the press is silent
    Up(Px(0, 0));
    EXPECT_EQ(played, std::vector<std::string>{"audio/" + GameConfig::BUTTON_SOUND_MAIN});

    // A disabled button's sound is off with it.
    played.clear();
    b->enable(false);
    EXPECT_FALSE(sound->enabled());
    // Called directly, past the event dispatch, to show that the component checks its own enabled
    // state.
    sound->OnPress(false);
    EXPECT_TRUE(played.empty());
}

// Each row sets all three choices on one component, so a value left over from the row before
// cannot decide the result. The close sound beats the tab sound, the tab sound beats a name, and
// an empty name falls back to the main sound.
TEST_F(Widgets, SoundChoiceAndTheSwitch) {
    struct Row {
        const char* what;
        bool close, tab;
        const char* name;
        std::string expected;
    };
    const Row rows[] = {
        {"close and tab: close wins", true, true, "x", GameConfig::BUTTON_SOUND_CLOSE},
        {"tab over a name", false, true, "effect/ok", GameConfig::BUTTON_SOUND_TAB},
        {"named", false, false, "effect/ok", "effect/ok"},
        {"nothing set: main", false, false, "", GameConfig::BUTTON_SOUND_MAIN},
    };
    GameObject* go = Child(root, "snd");
    go->AddComponent<UITexture>()->mainTexture = normal;
    go->AddComponent<BoxCollider>();
    auto* s = go->AddComponent<MyButtonPlaySound>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        played.clear();
        s->IsCloseSound = r.close;
        s->tabSound = r.tab;
        s->setSoundName(r.name);
        Click(Px(0, 0));
        EXPECT_EQ(played, std::vector<std::string>{"audio/" + r.expected});
    }
    // The setting changes after the component was created and has already played, so the next
    // click must take the new value into account.
    PlayerPrefs::SetInt("isPlaySound", 0);
    played.clear();
    Click(Px(0, 0));
    EXPECT_TRUE(played.empty());
}

// Compares 301 frames with a small model of the sweep. The value is an integer percentage, and the
// sprite's alpha is that value divided by 100.
TEST_F(Widgets, AlphaSweepsDownAndBackWithOneCallbackPerTurn) {
    FixedClock clock;
    Player player(scene, &clock);
    GameObject* go = Child(root, "blink");
    auto* sprite = go->AddComponent<UISprite>();
    go->AddComponent<UILabel>();  // the sprite is preferred
    auto* loop = go->AddComponent<AlphaTweenLoop>();
    std::vector<int> atCallback;
    loop->onAlphCallback = [&] { atCallback.push_back(loop->value); };

    std::vector<int> values;
    player.RunFrame();  // Start picks the target, then the first step
    ASSERT_EQ(loop->target(), sprite);
    values.push_back(loop->value);
    for (int i = 0; i < 300; ++i) {
        player.RunFrame();
        values.push_back(loop->value);
    }
    // 99, 98, ... 5, then 6 ... 99, 98 ...: the first frame stepped from 100.
    std::vector<int> expected;
    int v = 100, speed = 1;
    // The direction is chosen before the step. From 100 the first step goes to 99; at 5 the speed
    // turns to +1, so the next value is 6, and at 99 it turns back to -1, giving 98.
    for (int i = 0; i < 301; ++i) {
        if (v >= 99) speed = -1;
        else if (v <= 5) speed = 1;
        v += speed;
        expected.push_back(v);
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(values[93], 6);  // 99 - 94 steps = 5 at index 94 - 1, then back up
    // The callback fires at the low end only. Counting from index 0 at 99, the value reaches 5 at
    // index 94, is back at 99 at 188 and reaches 5 again at 282, so 301 frames hold two calls.
    EXPECT_EQ(atCallback, (std::vector<int>{5, 5}));
    EXPECT_NEAR(sprite->alpha(), loop->value / 100.0f, 1e-6);

    loop->canPlay = false;
    int frozen = loop->value;
    player.RunFrames(5);
    EXPECT_EQ(loop->value, frozen);
    // Takes effect at once, without a frame and even while canPlay is false.
    loop->reset();
    EXPECT_EQ(loop->value, 100);
    EXPECT_EQ(sprite->alpha(), 1);
}

// Without a sprite the texture is preferred to the label. An object with none of them has a null
// target, and its value stays at 100 over several frames.
TEST_F(Widgets, AlphaTargetFallsBackToTextureThenLabel) {
    FixedClock clock;
    Player player(scene, &clock);
    GameObject* a = Child(root, "a");
    auto* tex = a->AddComponent<UITexture>();
    a->AddComponent<UILabel>();
    auto* la = a->AddComponent<AlphaTweenLoop>();
    GameObject* b = Child(root, "b");
    auto* label = b->AddComponent<UILabel>();
    auto* lb = b->AddComponent<AlphaTweenLoop>();
    GameObject* c = Child(root, "c");
    auto* lc = c->AddComponent<AlphaTweenLoop>();
    player.RunFrames(3);
    EXPECT_EQ(la->target(), tex);
    EXPECT_EQ(lb->target(), label);
    EXPECT_EQ(lc->target(), nullptr);
    EXPECT_EQ(lc->value, 100);  // nothing to blink: no steps
}

}  // namespace

// The shell's widgets read their template fields and keep them in copies of live objects.
TEST_F(Widgets, TemplateFieldsAreReadAndCopied) {
    auto& reg = ComponentRegistry::Get();
    // Both sets of types have to be registered before Instantiate, which finds components by the
    // type names in the template.
    ui::RegisterComponents(reg);
    RegisterUIWidgetComponents(reg);
    Ref<Prefab> prefab = Prefab::FromJson("w", R"({"name": "w", "components": [
        {"type": "MyButtonPlaySound", "soundName": "effect/ok", "IsCloseSound": true,
         "tabSound": true},
        {"type": "AlphaTweenLoop", "value": 60, "speed": 3, "min": 20, "canPlay": false},
        {"type": "UIRootExtend", "ManualWidth": 720, "ManualHeight": 1280}]})");
    ASSERT_TRUE(prefab);
    std::string error;
    Ref<GameObject> read = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(read) << error;
    // Copies the live object, not the template, so the fields must survive a second route.
    Ref<GameObject> copy = Instantiate(*read, root->transform());
    // The same checks run on both objects: a field that is read from the template but not carried
    // over by a copy fails on the second pass.
    for (GameObject* go : {read.get(), copy.get()}) {
        auto* sound = go->GetComponent<MyButtonPlaySound>();
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->soundName, "effect/ok");
        EXPECT_TRUE(sound->IsCloseSound && sound->tabSound);
        auto* blink = go->GetComponent<AlphaTweenLoop>();
        ASSERT_TRUE(blink);
        EXPECT_EQ(blink->speed, 3);
        EXPECT_EQ(blink->min, 20);
        EXPECT_FALSE(blink->canPlay);
        auto* extend = go->GetComponent<UIRootExtend>();
        ASSERT_TRUE(extend);
        EXPECT_EQ(extend->ManualWidth, 720);
        EXPECT_EQ(extend->ManualHeight, 1280);
    }
}
