// The frame player: timing, callback order, drawing modes and the transform of each frame.
#include <cmath>
#include <functional>
#include <stdexcept>

#include "AnimTest.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"

using namespace animtest;

namespace {

// Drives a frame player by hand with Tick, or through the scene's Update pass, and reads back its
// frame number, sprite, transform and callbacks. The fixture turns a JSON action into a playing
// component that shares one atlas, and Record collects the callbacks in one log so that their
// order can be compared as a list. Hand ticks give exact control over the time that passes. The
// later tests run whole engine frames, where the order in which players were made and the state of
// their objects decide who is ticked.
class ActionPlayerTest : public AnimFixture {
protected:
    // Wraps the action as the single entry "a" of an effect and returns the parsed result. The
    // counter gives each call within a test its own effect name, so a second Parse yields a
    // separate action whose frames can be edited without touching the first.
    ActionPtr Parse(const std::string& actionJson) {
        auto e = EffectData::MakeEffect("p", "p", "player_" + std::to_string(++n_));
        EffectData::ResetActions(*e, std::optional<std::string_view>("{\"a\":" + actionJson + "}"));
        return e->actionList->front();
    }
    // Play has to follow Reset, because Reset leaves the player stopped. The callbacks are still
    // unset on return; nothing is lost by that, since no time has passed yet and the first frame
    // is drawn by a later tick.
    ActionPlayer* NewPlayer(ActionPtr action, bool loop = false, int fps = 30) {
        GameObject* go = Object("player");
        auto* p = go->AddComponent<ActionPlayer>();
        p->setFramesPerSecond(fps);
        p->Reset(std::move(action), atlas, 7, loop);
        p->Play();
        return p;
    }
    // Records the callbacks in the order they come.
    void Record(ActionPlayer* p) {
        p->OnKeyFrame = [this](GameObject*) { log.push_back("key"); };
        p->onComplete = [this](GameObject*) { log.push_back("complete"); };
        p->onEnterFrame = [this](int f) { log.push_back("enter:" + std::to_string(f)); };
    }
    Ref<Atlas> atlas = MakeAtlas();
    std::vector<std::string> log;
    int n_ = 0;
};

// A frame is due when the gathered time is greater than the rate, not when it equals it. At 30
// frames per second two steps of 1/60 reach exactly 1/30 and draw nothing, the third passes it,
// and the count starts again from zero. That gives draws at ticks 3, 6, 9 and 12.
TEST_F(ActionPlayerTest, ThirtyFramesPerSecondOnSixtiethsDrawsEveryThirdEngineFrame) {
    ActionPlayer* p = NewPlayer(Parse(Action(10)), true);
    std::vector<int> drawnAt;
    p->onEnterFrame = [&](int) { drawnAt.push_back(static_cast<int>(drawnAt.size())); };
    const float step = 1.0f / 60.0f;
    ASSERT_EQ(step + step, p->rate) << "two sixtieths add up to exactly the rate";
    std::vector<int> ticks;
    for (int t = 1; t <= 12; ++t) {
        size_t before = drawnAt.size();
        p->Tick(step);
        if (drawnAt.size() > before) ticks.push_back(t);
    }
    EXPECT_EQ(ticks, (std::vector<int>{3, 6, 9, 12}));
    // One frame per engine frame however late: the excess is dropped.
    p->Tick(5.0f);
    // Four frames were drawn in the loop above, so the late tick makes five. If the five seconds
    // were kept in mDelta, the following ticks would race through the action to catch up.
    EXPECT_EQ(p->currentFrame, 5);
    EXPECT_EQ(p->mDelta, 0);
}

// Zero frames per second means standing still, not an interval of zero length, which any tick
// would exceed. Ten ticks of a whole second leave the player on frame 0, still playing and with no
// callback made.
TEST_F(ActionPlayerTest, ZeroFramesPerSecondKeepsPlayingWithoutAdvancing) {
    ActionPlayer* p = NewPlayer(Parse(Action(3)), false, 0);
    Record(p);
    for (int i = 0; i < 10; ++i) p->Tick(1.0f);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->currentFrame, 0);
    EXPECT_TRUE(log.empty());
}

// Within one frame the key callback comes first, then completion, then the enter callback, so the
// last frame logs "key", "complete", "enter:4". Each 0.1 s tick is longer than 1/30 s and draws
// one frame. The three ticks after the fifth add nothing to the log, because completion stopped
// the player and set it back to frame 0.
TEST_F(ActionPlayerTest, CallbacksOfAFiveFrameActionComeInOrder) {
    auto action = Parse("{\"0\":" + Frame(0) + ",\"1\":" + Frame(1, "\"isKeyFrame\":1") +
                        ",\"2\":" + Frame(2) + ",\"3\":" + Frame(3) +
                        ",\"4\":" + Frame(4, "\"isKeyFrame\":1") + "}");
    ActionPlayer* p = NewPlayer(action);
    Record(p);
    for (int i = 0; i < 8; ++i) p->Tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:0", "key", "enter:1", "enter:2", "enter:3",
                                             "key", "complete", "enter:4"}));
    EXPECT_EQ(p->currentFrame, 0);
    EXPECT_FALSE(p->isPlaying());
}

// Seven ticks over three frames run through the action twice and begin it a third time. The wrap
// from frame 2 to frame 0 makes no completion callback and does not stop the player.
TEST_F(ActionPlayerTest, ALoopingActionNeverCompletes) {
    ActionPlayer* p = NewPlayer(Parse(Action(3)), true);
    Record(p);
    for (int i = 0; i < 7; ++i) p->Tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:0", "enter:1", "enter:2", "enter:0", "enter:1",
                                             "enter:2", "enter:0"}));
    EXPECT_TRUE(p->isPlaying());
}

TEST_F(ActionPlayerTest, FramesSetSpriteAndTransform) {
    auto action = Parse(R"({"0":{"frame":0,"bitmapName":"b","rotation":90,"scaleX":0.5,"scaleY":2,
        "position":"10,20","flipX":1,"alpha":0.5},
        "1":{"frame":1,"isEmpty":true},
        "2":{"frame":2,"bitmapName":"a","rotation":0,"scaleX":1,"scaleY":1,"position":"0,0"}})");
    ActionPlayer* p = NewPlayer(action);
    EXPECT_FALSE(p->sprite) << "made on the first drawn frame";
    p->Tick(0.1f);
    ASSERT_TRUE(p->sprite);
    EXPECT_EQ(p->sprite->gameObject(), p->gameObject());
    EXPECT_EQ(p->sprite->atlas.get(), atlas.get());
    EXPECT_EQ(p->sprite->spriteName, "b");
    EXPECT_EQ(p->sprite->type, UISprite::Type::Simple);
    EXPECT_EQ(p->sprite->depth(), 7);
    EXPECT_EQ(p->sprite->width(), 8) << "pixel-perfect";
    EXPECT_EQ(p->sprite->height(), 12);
    EXPECT_FLOAT_EQ(p->sprite->alpha(), 0.5f);
    Transform* t = p->transform();
    // flipX is expressed as a negative x scale, so 0.5 becomes -0.5. The y of a frame position
    // counts downwards and is negated on the way to the transform, which turns "10,20" into (10,
    // -20).
    EXPECT_EQ(t->localScale(), Vector3(-0.5f, 2, 0));
    EXPECT_EQ(t->localPosition(), Vector3(10, -20, 0));
    // Turning the unit x vector shows the direction of the rotation without depending on how the
    // quaternion is stored. A clockwise quarter turn takes (1, 0, 0) to (0, -1, 0); the opposite
    // sign would give +1 in y.
    Vector3 r = t->localRotation() * Vector3(1, 0, 0);
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, -1, 1e-5) << "90 degrees turn clockwise on screen";

    p->Tick(0.1f);
    EXPECT_FLOAT_EQ(p->sprite->alpha(), 0) << "an empty frame hides the sprite";
    EXPECT_EQ(t->localPosition(), Vector3(10, -20, 0)) << "and leaves the transform";
    p->Tick(0.1f);
    EXPECT_FLOAT_EQ(p->sprite->alpha(), 1) << "the next frame shows it with its alpha";
    EXPECT_EQ(p->sprite->spriteName, "a");
    EXPECT_EQ(p->sprite->width(), 16);
}

// Players of one action share its frames (and what a frame remembers of its turn): a rotation
// changed between draws is the one the next draw of any player uses.
TEST_F(ActionPlayerTest, SharedFramesTurnByTheirRotationOfTheMoment) {
    auto action = Parse(R"({"0":{"frame":0,"bitmapName":"a","rotation":90,"scaleX":1,"scaleY":1,
        "position":"0,0"}})");
    // Looping matters here: the action has a single frame, so a player that does not loop would
    // stop after its first draw and the later ticks would not apply the edited rotation. Both
    // players hold the same action object, so one edit reaches both.
    ActionPlayer* p = NewPlayer(action, true);
    ActionPlayer* q = NewPlayer(action, true);
    auto turned = [](ActionPlayer* pl) {
        return pl->transform()->localRotation() * Vector3(1, 0, 0);
    };
    p->Tick(0.1f);
    EXPECT_NEAR(turned(p).y, -1, 1e-5);
    action->FrameAt(0)->rotation = 180;
    q->Tick(0.1f);
    EXPECT_NEAR(turned(q).x, -1, 1e-5) << "the new rotation, not the remembered turn";
    p->Tick(0.1f);
    EXPECT_NEAR(turned(p).x, -1, 1e-5);
    action->FrameAt(0)->rotation = 90;
    p->Tick(0.1f);
    EXPECT_NEAR(turned(p).y, -1, 1e-5) << "and back";
    // An exact comparison, unlike the tolerant ones above: after the change to 180 and back, the
    // rotation must equal one built directly from -90 degrees about z, with no error left over
    // from the turns between.
    EXPECT_EQ(p->transform()->localRotation(), Quaternion::AngleAxis(-90, {0, 0, 1}));
}

// The position still passes through the usual y flip, from "3,4" to (3, -4), but no sprite
// component is created on the object. The key callback is first in the log because it precedes the
// enter callback of the same frame.
TEST_F(ActionPlayerTest, JustActionModeMovesTheObjectAndReportsKeyFramesButNeverDraws) {
    ActionPlayer* p =
        NewPlayer(Parse("{\"0\":" + Frame(0, "\"position\":\"3,4\",\"isKeyFrame\":1") + "}"));
    p->setJustAction(true);
    Record(p);
    p->Tick(0.1f);
    EXPECT_FALSE(p->sprite);
    EXPECT_FALSE(p->GetComponent<UISprite>());
    EXPECT_EQ(p->transform()->localPosition(), Vector3(3, -4, 0));
    EXPECT_EQ(log.front(), "key");
}

// A player stuck at a missing frame reaches it on every few ticks for good: it says so once
// per action (a second player of the same action, or another action, says it again).
TEST_F(ActionPlayerTest, AGapInTheFramesIsReportedOncePerActionAndPlayerWithoutAdvancing) {
    // The number inside a frame counts, not its key in the JSON: the entries hold frames 0 and 2,
    // so frame 1 is missing while totalFrame still promises two. The player draws frame 0 and then
    // keeps reaching for frame 1 without moving on or completing.
    ActionPtr gap = Parse("{\"0\":" + Frame(0) + ",\"1\":" + Frame(2) + ",\"totalFrame\":2}");
    ActionPlayer* p = NewPlayer(gap);
    Record(p);
    for (int i = 0; i < 140; ++i) p->Tick(1.0f / 60.0f);
    EXPECT_EQ(p->currentFrame, 1);
    EXPECT_TRUE(p->isPlaying());
    ASSERT_EQ(ErrorCount(), 1u);
    EXPECT_NE(errors.back().find("has no frame 1"), std::string::npos) << errors.back();
    EXPECT_EQ(log, (std::vector<std::string>{"enter:0"}));

    // This action lacks frame 0 itself, so the player is stuck from its first due tick. Going back
    // to the first action afterwards shows that the player remembers the actions it has reported,
    // not just the latest one.
    ActionPtr other = Parse("{\"0\":" + Frame(1) + "}");
    p->Reset(other, atlas, 7);
    p->Play();
    for (int i = 0; i < 10; ++i) p->Tick(0.1f);
    EXPECT_EQ(ErrorCount(), 2u) << "another action of the same player";
    p->Reset(gap, atlas, 7);
    p->Play();
    for (int i = 0; i < 10; ++i) p->Tick(0.1f);
    EXPECT_EQ(ErrorCount(), 2u) << "the first action again: said already";
    ActionPlayer* second = NewPlayer(gap);
    for (int i = 0; i < 10; ++i) second->Tick(0.1f);
    EXPECT_EQ(ErrorCount(), 3u) << "another player";
}

// Frames keep the sprite they found in an atlas; whatever changes between two draws, the next
// draw shows the sprite its frame names now, from the atlas the sprite has now.
TEST_F(ActionPlayerTest, ADrawShowsTheSpriteOfTheFrameAndAtlasOfTheMoment) {
    // Builds an atlas whose sprites have the same names as the fixture's but other sizes. In the
    // fixture \"a\" is 16 by 16 and \"b\" is 8 by 12; here they are 30 by 20 and 5 by 7, so the
    // widget's size tells which atlas it was taken from.
    auto other = [](std::vector<AtlasSprite> sprites) {
        std::vector<uint8_t> px(64 * 64 * 4, 255);
        Ref<Texture2D> tex(new Texture2D(64, 64));
        tex->SetPixels(64, 64, px);
        return Ref<Atlas>(new Atlas("other", tex, std::move(sprites)));
    };
    struct Case {
        const char* what;
        std::function<void(ActionPlayer*, AnimationFrameData*)> change;
        const char* name;  // the sprite's name after the next draw
        int w, h;          // its size after the next draw
        bool valid;
    } cases[] = {
        {"nothing", [](ActionPlayer*, AnimationFrameData*) {}, "a", 16, 16, true},
        {"the frame names another sprite",
         [](ActionPlayer*, AnimationFrameData* f) { f->bitmapName = "b"; }, "b", 8, 12, true},
        {"a script renamed the sprite",
         [](ActionPlayer* p, AnimationFrameData*) {
             // Both name and size are spoiled, so the next draw has to restore both. Because the
             // name differs from the frame's, the draw counts as a change of name and the size is
             // taken from the atlas again.
             p->sprite->spriteName = "b";
             p->sprite->SetDimensions(1, 1);
         },
         "a", 16, 16, true},
        // The name stays, so the size does too (it follows changes of the name only); what
        // is drawn is the new atlas's sprite.
        {"another atlas, the same names",
         [&](ActionPlayer* p, AnimationFrameData*) {
             p->sprite->atlas = other({{"a", 0, 0, 30, 20}, {"b", 30, 0, 5, 7}});
         },
         "a", 16, 16, true},
        {"another atlas, then another name",
         [&](ActionPlayer* p, AnimationFrameData* f) {
             // The new name makes the draw look up a size, and it must come from the replacement
             // atlas: 5 by 7, not the 8 by 12 that the first atlas has for the same name.
             p->sprite->atlas = other({{"a", 0, 0, 30, 20}, {"b", 30, 0, 5, 7}});
             f->bitmapName = "b";
         },
         "b", 5, 7, true},
        {"an atlas without the name",
         [&](ActionPlayer* p, AnimationFrameData*) {
             p->sprite->atlas = other({{"b", 30, 0, 5, 7}});
         },
         "a", 16, 16, false},
        {"the atlas gone, then another name",
         [](ActionPlayer* p, AnimationFrameData* f) {
             // With no atlas there is no size to take, so the widget carries the new name but
             // keeps the 16 by 16 of the sprite drawn before it, and it is not valid.
             p->sprite->atlas = nullptr;
             f->bitmapName = "b";
         },
         "b", 16, 16, false},
    };
    for (const Case& c : cases) {
        // A fresh action for every case, since some changes write into the frame itself and would
        // otherwise carry over to the next case. It has one frame and loops, so each tick draws
        // that same frame again.
        ActionPtr action = Parse("{\"0\":" + Frame(0) + "}");
        ActionPlayer* p = NewPlayer(action, true);
        p->Tick(0.1f);
        ASSERT_TRUE(p->sprite) << c.what;
        ASSERT_EQ(p->sprite->spriteName, "a") << c.what;
        c.change(p, action->FrameAt(0));
        p->Tick(0.1f);
        EXPECT_EQ(p->sprite->spriteName, c.name) << c.what;
        EXPECT_EQ(p->sprite->width(), c.w) << c.what;
        EXPECT_EQ(p->sprite->height(), c.h) << c.what;
        EXPECT_EQ(p->sprite->isValid(), c.valid) << c.what;
        // A third draw of the same frame changes nothing.
        p->Tick(0.1f);
        EXPECT_EQ(p->sprite->spriteName, c.name) << c.what;
        EXPECT_EQ(p->sprite->width(), c.w) << c.what;
    }
}

// A sprite its atlas lacks draws nothing and play goes on; the name is reported once.
TEST_F(ActionPlayerTest, AMissingSpriteDrawsNothingAndPlayContinues) {
    ActionPtr action = Parse("{\"0\":" + Frame(0, "", "nope") + ",\"1\":" + Frame(1) + "}");
    ActionPlayer* p = NewPlayer(action);
    p->Tick(0.1f);
    ASSERT_TRUE(p->sprite);
    EXPECT_FALSE(p->sprite->isValid());
    p->Tick(0.1f);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(ErrorCount(), 0u);
    // A new looping player meets the missing name on every second frame, five times in ten ticks,
    // yet the total stays at the one warning. It is a warning and not an error, as the count of
    // zero errors above shows.
    ActionPlayer* again = NewPlayer(action, true);
    for (int i = 0; i < 10; ++i) again->Tick(0.1f);
    EXPECT_EQ(WarningsWith("sprite \"nope\" is not in atlas \"fx\""), 1u);
}

TEST_F(ActionPlayerTest, TextureModeSetsUpOneTextureWidgetPerReset) {
    auto action = Parse("{\"0\":" + Frame(0) +
                        ",\"1\":{\"frame\":1,\"isEmpty\":true},\"2\":" + Frame(2) + "}");
    action->isReplaceByTexture = true;
    action->replaceTexturePath = "Textures/missing";
    GameObject* go = Object("player");
    // The sprite has to exist before the player is added, because the player takes it over at that
    // moment. The name given to it lets the first draw show that texture mode clears it.
    auto* own = go->AddComponent<UISprite>();
    own->spriteName = "a";
    auto* p = go->AddComponent<ActionPlayer>();
    EXPECT_EQ(p->sprite.get(), own) << "the object's sprite is taken";
    EXPECT_FLOAT_EQ(own->alpha(), 0) << "and hidden until the first frame";
    p->Reset(action, atlas, 4);
    ASSERT_TRUE(p->uiTexture);
    EXPECT_NE(p->uiTexture->gameObject(), go) << "on a child object";
    EXPECT_EQ(p->uiTexture->depth(), 4);
    EXPECT_TRUE(p->useTexture);
    p->Play();
    p->Tick(0.1f);
    EXPECT_TRUE(p->isTrigger);
    EXPECT_FLOAT_EQ(own->alpha(), 1);
    EXPECT_TRUE(own->spriteName.empty());
    EXPECT_FALSE(p->uiTexture->mainTexture) << "a missing texture leaves none";
    EXPECT_FLOAT_EQ(p->uiTexture->alpha(), 1);
    p->Tick(0.1f);
    EXPECT_FLOAT_EQ(p->uiTexture->alpha(), 0);
    // Frame 2 is not empty, so in sprite mode it would show the picture again. In texture mode one
    // empty frame hides the widget for the rest of the play.
    p->Tick(0.1f);
    EXPECT_FLOAT_EQ(p->uiTexture->alpha(), 0) << "hidden until the next Reset";
    UITexture* tex = p->uiTexture.get();
    p->Reset(action, atlas, 9);
    EXPECT_EQ(p->uiTexture.get(), tex) << "one texture widget";
    EXPECT_EQ(tex->depth(), 9);
    EXPECT_FALSE(p->isTrigger);
}

TEST_F(ActionPlayerTest, ResetKeepsCallbacksRateAndTheSpritesAtlas) {
    ActionPlayer* p = NewPlayer(Parse(Action(2)), false, 12);
    Record(p);
    // The first draw creates the sprite with the fixture's atlas. The Reset that follows passes
    // another atlas, but the existing sprite keeps its own and takes just the new depth.
    p->Tick(0.2f);
    Ref<Atlas> other = MakeAtlas("other");
    p->Reset(Parse(Action(3)), other, 2, true);
    EXPECT_EQ(p->framesPerSecond(), 12);
    EXPECT_EQ(p->currentFrame, 0);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->loop());
    EXPECT_EQ(p->sprite->atlas.get(), atlas.get());
    EXPECT_EQ(p->sprite->depth(), 2);
    EXPECT_EQ(p->frames(), 3);
    p->Play();
    p->Tick(0.2f);
    EXPECT_EQ(log.back(), "enter:0");
}

TEST_F(ActionPlayerTest, EngineFramesFeedRealTimeClampedToOneSecond) {
    // The rate is worked out when the frames per second are set: 1 / (1 * 2) = 0.5. Putting
    // PlaySpeed back does not touch the player, so it must be set again to reach 1.0.
    AppConst::PlaySpeed = 2;
    ActionPlayer* slow = NewPlayer(Parse(Action(3)), true, 1);
    AppConst::PlaySpeed = 1;
    EXPECT_FLOAT_EQ(slow->rate, 0.5f) << "the play speed multiplies the rate";
    slow->setFramesPerSecond(1);
    EXPECT_FLOAT_EQ(slow->rate, 1.0f);
    float saved = Time::maximumDeltaTime;
    // Raised above five seconds so that this limit does not shorten the step first and hide the
    // player's own limit of one second. It is a static value, so it is put back at the end for the
    // tests that follow.
    Time::maximumDeltaTime = 10;
    Frames(1);
    clock.Advance(5);
    Frames(1);
    EXPECT_EQ(slow->currentFrame, 0) << "five seconds count as one, not more than the rate";
    // The one second kept from before equals the rate and was not enough; another half second
    // passes it, and the first frame is drawn.
    clock.Advance(0.5);
    Frames(1);
    EXPECT_EQ(slow->currentFrame, 1);
    Time::maximumDeltaTime = saved;
}

// The scene's Update pass ticks the players from their own list: whatever a script does to a
// player or its object between frames (or during the pass, from a callback) decides whether
// it is ticked, as it would for a component called one by one.
TEST_F(ActionPlayerTest, TheUpdatePassTicksTheRunningPlayersOfItsSceneOnly) {
    struct Case {
        const char* change;
        // Applied to the player under test after its first frame; `other` is a player made
        // before it (its callbacks run first within a pass).
        std::function<void(ActionPlayer* p, ActionPlayer* other)> apply;
        int drawn;  // frames the player draws in the three engine frames after the change
    };
    const Case cases[] = {
        {"nothing", [](ActionPlayer*, ActionPlayer*) {}, 3},
        {"stopped", [](ActionPlayer* p, ActionPlayer*) { p->Stop(); }, 0},
        {"disabled", [](ActionPlayer* p, ActionPlayer*) { p->setEnabled(false); }, 0},
        {"disabled and enabled again",
         [](ActionPlayer* p, ActionPlayer*) {
             p->setEnabled(false);
             p->setEnabled(true);
         },
         3},
        {"object deactivated",
         [](ActionPlayer* p, ActionPlayer*) { p->gameObject()->SetActive(false); }, 0},
        {"parent deactivated",
         [](ActionPlayer* p, ActionPlayer*) {
             p->transform()->parent()->gameObject()->SetActive(false);
         },
         0},
        // Destroy takes effect at the end of the frame: that frame still draws.
        {"destroyed", [](ActionPlayer* p, ActionPlayer*) { Destroy(p); }, 1},
        {"object destroyed now",
         [](ActionPlayer* p, ActionPlayer*) { DestroyImmediate(p->gameObject()); }, 0},
        {"destroyed by an earlier player's callback during the pass",
         [](ActionPlayer* p, ActionPlayer* other) {
             other->onEnterFrame = [p](int) { DestroyImmediate(p); };
         },
         0},
        {"stopped by an earlier player's callback during the pass",
         [](ActionPlayer* p, ActionPlayer* other) {
             other->onEnterFrame = [p](int) { p->Stop(); };
         },
         0},
        {"an earlier player's callback throws",
         [](ActionPlayer*, ActionPlayer* other) {
             other->onEnterFrame = [](int) { throw std::runtime_error("boom"); };
         },
         3},
    };
    Frames(1);  // the first engine frame takes no time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ActionPtr action = Parse(Action(50));
        GameObject* parent = Object("parent");
        // At 120 frames per second one engine frame of 1/60 s is longer than the rate, so a ticked
        // player draws exactly once per engine frame and the draws count the ticks. Fifty frames
        // are far more than a case uses.
        ActionPlayer* other = NewPlayer(action, true, 120);
        ActionPlayer* p = NewPlayer(action, true, 120);
        p->transform()->SetParent(parent->transform(), false);
        int drawn = 0;
        p->onEnterFrame = [&drawn](int) { ++drawn; };
        Frames(1);
        ASSERT_EQ(drawn, 1) << "a player draws from its first Update on";
        // Must be taken before the change, since some cases destroy the player and its frame
        // number is read afterwards.
        Ref<ActionPlayer> keep(p);  // a destroyed player is still readable
        c.apply(p, other);
        Frames(3);
        EXPECT_EQ(drawn - 1, c.drawn);
        EXPECT_EQ(keep->currentFrame, 1 + c.drawn);
        other->onEnterFrame = nullptr;
        DestroyImmediate(other->gameObject());
        if (!keep->destroyed()) DestroyImmediate(keep->gameObject());
        DestroyImmediate(parent);
    }
}

TEST_F(ActionPlayerTest, APlayerMadeDuringThePassWaitsForItsStartAndAnotherSceneTicksNone) {
    Frames(1);  // the first engine frame takes no time
    ActionPtr action = Parse(Action(50));
    ActionPlayer* maker = NewPlayer(action, true, 120);
    ActionPlayer* made = nullptr;
    maker->onEnterFrame = [&](int) {
        if (!made) made = NewPlayer(action, true, 120);
    };
    Frames(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->currentFrame, 0) << "made during the pass: ticked from the next frame on";
    Frames(1);
    EXPECT_EQ(made->currentFrame, 1);

    // Players belong to their scene's pass: another scene's frames leave them alone.
    int before = made->currentFrame;
    {
        Scene second;
        // RunUpdate is called directly, without an engine frame to measure the time, so the step
        // is set by hand. It is long enough to advance a 120 frames per second player, which makes
        // an unchanged frame number mean that the player was not ticked.
        Time::unscaledDeltaTime = 1.0f / 60.0f;
        second.RunUpdate();
        scene.MakeCurrent();
    }
    EXPECT_EQ(made->currentFrame, before);
    scene.RunUpdate();
    EXPECT_EQ(made->currentFrame, before + 1);
}

}  // namespace
