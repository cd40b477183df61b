// The action queue and the effect pool: JSON and template effects, completion, pooling and
// replay, and the failures of the manager's calls.
#include "AnimTest.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "shell/anim/CardActionData.h"
#include "shell/anim/ParticleHelper.h"
#include "shell/assets/DevContent.h"
#include "shell/env/Settings.h"
#include "shell/env/Wiring.h"

using namespace animtest;

namespace {

// Two actions of two and three frames; a key frame in each.
const std::string kTwoActions = "{\"b\":" + Action(2, 0) + ",\"a\":" + Action(3, 2) + "}";

// An effect template: a queue with two stored actions and one player per action.
const char* kTemplate =
    R"({"name": "fx_tpl", "components": [{"type": "ActionQueue", "maxKeyFrame": 1,
  "listAnimationAction": [
    {"actionName": "s_0", "listFrame": [
      {"frame": 0, "bitmapName": "a", "scaleX": 1, "scaleY": 1, "position": [0, 0]},
      {"frame": 1, "isKeyFrame": true, "bitmapName": "a", "scaleX": 1, "scaleY": 1, "position": [1, 2]}]},
    {"actionName": "s_1", "listFrame": [{"frame": 0, "isEmpty": true}]}]}],
  "children": [{"name": "p0", "components": [{"type": "ActionPlayer"}]},
               {"name": "p1", "components": [{"type": "ActionPlayer"}]}]})";

// Plays effects made of several actions through the queue component and the animation manager, and
// follows them into the pool and out again. An effect's data is given to a queue, which sets up
// one player per action when it starts in the next engine frame; when the players that do not loop
// are done it reports completion and, with isClear, returns to the pool under the effect's path.
// Later plays take it from there with new data and callbacks. The manager is a shared instance, so
// pool contents and counters are state that the steps of a test build on.
class ActionQueueTest : public AnimFixture {
protected:
    struct Calls {
        std::vector<GameObject*> done;
        int keys = 0;
    };
    // Depth 10 differs from the 30 that plays use by default, so a replay shows whether its own
    // depth was applied. The 0 is an offset added to 30 frames per second.
    EffectDataPtr Effect(const std::string& path, bool loop = false,
                         const std::string& json = kTwoActions) {
        auto e = EffectData::MakeUIEffect(path, 10, 0, loop);
        EffectData::ResetActions(*e, std::optional<std::string_view>(json));
        return e;
    }
    // A JSON effect made as a script makes one: an object with a queue, started next frame.
    ActionQueue* JsonEffect(const EffectDataPtr& e, Calls& calls, bool isClear,
                            GameObject* parent = nullptr) {
        GameObject* go = Object("effect", parent ? parent : Object("parent"));
        auto* q = go->AddComponent<ActionQueue>();
        q->preSetAtlas = atlas;
        q->InitData([&calls](GameObject* g) { calls.done.push_back(g); },
                    [&calls](GameObject*) { ++calls.keys; }, e, isClear);
        return q;
    }
    Ref<Atlas> atlas = MakeAtlas();
    AnimationManager& mgr = *AnimationManager::Instance();
};

TEST_F(ActionQueueTest, AFinishedEffectWithIsClearGoesToThePoolDetachedAndInactive) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/two"), calls, true);
    GameObject* go = q->gameObject();
    Frames(1);
    ASSERT_EQ(q->listPlayer.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        GameObject* child = q->listPlayer[i]->gameObject();
        EXPECT_EQ(child->name(), "action_" + std::to_string(i));
        EXPECT_EQ(child->transform()->parent(), go->transform());
        EXPECT_EQ(q->listPlayer[i]->depth, 10 + static_cast<int>(i));
        EXPECT_EQ(q->listPlayer[i]->atlas.get(), atlas.get());
        // Players follow the order of the action names, not of the JSON, where "b" is written
        // first. The depth grows with the same index, so "a" gets 10 and "b" gets 11.
        EXPECT_EQ(q->listPlayer[i]->action->actionName, i == 0 ? "a" : "b");
    }
    EXPECT_EQ(q->running.size(), 2u);
    // The longer action has three frames, each taking three engine frames at 30 per second, so 60
    // leave ample room. Completion is reported once for the whole effect, after both players,
    // while the two key frames are reported one by one.
    Frames(60);
    ASSERT_EQ(calls.done.size(), 1u);
    EXPECT_EQ(calls.done[0], go);
    EXPECT_EQ(calls.keys, 2);
    for (auto& p : q->listPlayer) EXPECT_FALSE(p->gameObject()->activeSelf());
    ASSERT_TRUE(mgr.dictEffectPool.count("fx/two"));
    EXPECT_EQ(mgr.dictEffectPool["fx/two"].front().get(), q);
    EXPECT_FALSE(go->transform()->parent());
    EXPECT_FALSE(go->activeSelf());
}

// Completion is still reported, but the queue keeps its parent, its players stay active and
// nothing enters the pool. Removing the effect is then up to its owner.
TEST_F(ActionQueueTest, WithoutIsClearTheEffectStaysShowingItsLastFrames) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/stay"), calls, false);
    Frames(60);
    EXPECT_EQ(calls.done.size(), 1u);
    for (auto& p : q->listPlayer) EXPECT_TRUE(p->gameObject()->activeSelf());
    EXPECT_TRUE(mgr.dictEffectPool.empty());
    EXPECT_TRUE(q->gameObject()->transform()->parent());
}

TEST_F(ActionQueueTest, ALoopingEffectNeverFinishesNorPoolsItself) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/loop", true), calls, true);
    Frames(200);
    EXPECT_TRUE(calls.done.empty());
    EXPECT_GT(calls.keys, 10);
    EXPECT_TRUE(mgr.dictEffectPool.empty());
    // An empty running list does not mean completion here: nothing was put in it to wait for, and
    // neither the callback nor the return to the pool may follow from that.
    EXPECT_TRUE(q->running.empty()) << "looping players are not waited for";
}

TEST_F(ActionQueueTest, PooledEffectsComeOutOldestFirstAndTheKeyGoesWithTheLast) {
    Calls calls;
    ActionQueue* first = JsonEffect(Effect("fx/k"), calls, true);
    ActionQueue* second = JsonEffect(Effect("fx/k"), calls, true);
    // Neither queue has run a frame yet; the pool accepts them all the same. The effects share a
    // path, so they line up under one key.
    mgr.PutEffectToPool(first);
    mgr.PutEffectToPool(second);
    EXPECT_EQ(mgr.dictEffectPool["fx/k"].size(), 2u);
    EXPECT_EQ(mgr.GetEffectGo("fx/k").get(), first);
    EXPECT_TRUE(mgr.dictEffectPool.count("fx/k"));
    EXPECT_EQ(mgr.GetEffectGo("fx/k").get(), second);
    EXPECT_FALSE(mgr.dictEffectPool.count("fx/k"));
    EXPECT_FALSE(mgr.GetEffectGo("fx/k"));

    // A destroyed one is dropped and the next is not tried.
    mgr.PutEffectToPool(first);
    mgr.PutEffectToPool(second);
    DestroyImmediate(first->gameObject());
    // The call removes the destroyed effect and returns nothing, although a usable one stands
    // behind it. The next call finds that one, so a caller may get a null result while the pool
    // still holds an effect.
    EXPECT_FALSE(mgr.GetEffectGo("fx/k"));
    EXPECT_EQ(mgr.GetEffectGo("fx/k").get(), second);

    mgr.PutEffectToPool(second);
    Ref<GameObject> keep(second->gameObject());
    mgr.ClearEffectPool();
    EXPECT_TRUE(mgr.dictEffectPool.empty());
    // Clearing empties the pool at once, but the objects go at the end of a frame, so one has to
    // pass. The reference then tests false because its object is destroyed.
    Frames(1);
    EXPECT_FALSE(keep) << "cleared effects are destroyed";
}

TEST_F(ActionQueueTest, PlayEffectReplaysAPooledJsonEffectWithItsDefaults) {
    Calls first;
    ActionQueue* q = JsonEffect(Effect("fx/replay"), first, true);
    Frames(60);
    ASSERT_TRUE(mgr.dictEffectPool.count("fx/replay"));
    GameObject* parent = Object("newParent");
    Calls again;
    auto played = mgr.PlayEffect(
        "fx/replay", parent, {3, 4}, [&](GameObject* g) { again.done.push_back(g); },
        [&](GameObject*) { ++again.keys; });
    ASSERT_EQ(played.get(), q);
    EXPECT_FALSE(mgr.dictEffectPool.count("fx/replay"));
    // The replay overwrites the data the effect was built with: depth 10 becomes the default 30,
    // and the default offset of 30 gives 30 + 30 = 60 frames per second. The players' depths are
    // numbered again from the new base, 30 and 31.
    EXPECT_EQ(q->effectData->depth, 30);
    EXPECT_EQ(q->effectData->fms, 60);
    EXPECT_TRUE(q->isClear);
    EXPECT_EQ(q->listPlayer[0]->depth, 30);
    EXPECT_EQ(q->listPlayer[1]->depth, 31);
    EXPECT_EQ(q->gameObject()->transform()->parent(), parent->transform());
    // The position of a play goes to the transform as it is; the y flip applies to positions
    // inside frames.
    EXPECT_EQ(q->gameObject()->transform()->localPosition(), Vector3(3, 4, 0));
    EXPECT_TRUE(q->gameObject()->activeSelf());
    Frames(60);
    EXPECT_EQ(again.done.size(), 1u);
    EXPECT_EQ(again.keys, 2);
    EXPECT_TRUE(mgr.dictEffectPool.count("fx/replay")) << "back in the pool";
    EXPECT_TRUE(first.done.size() == 1) << "the first round's callbacks were replaced";
}

TEST_F(ActionQueueTest, PlacementAddsTheEffectsOffsetAndAppliesWaitingReplacements) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/off"), calls, true);
    Frames(60);
    auto e = EffectData::MakeUIEffect("fx/off");
    e->offX = 5, e->offY = -7;
    // The data has no actions yet, so the replacement waits in replaceCache. PlayByData hands it
    // to the actions of the pooled effect and empties the cache. It names "a", the action of the
    // first player.
    e->replaceImage("a", "Textures/x");
    auto played = mgr.PlayByData(e, nullptr, nullptr, Object("p"), {1, 1});
    ASSERT_EQ(played.get(), q);
    // The offsets are added to the position of the call: 1 + 5 = 6 and 1 - 7 = -6.
    EXPECT_EQ(q->transform()->localPosition(), Vector3(6, -6, 0));
    EXPECT_TRUE(e->replaceCache.empty());
    EXPECT_TRUE(q->listPlayer[0]->action->isReplaceByTexture);
    EXPECT_TRUE(q->listPlayer[0]->uiTexture) << "the player was reset for the texture";
}

// With debug mode off the pool is the one source of effects, and these calls do not build one.
// They return null without throwing and drop the callbacks, so a caller that waits for completion
// has to look at the result.
TEST_F(ActionQueueTest, ReleaseModeWithoutAPooledEffectPlaysNothing) {
    int called = 0;
    auto cb = [&](GameObject*) { ++called; };
    GameObject* parent = Object("p");
    EXPECT_FALSE(mgr.PlayEffect("fx/none", parent, {0, 0}, cb, cb));
    EXPECT_FALSE(mgr.Play(EffectData::MakeUIEffect("fx/none"), cb, cb, parent, {0, 0}));
    EXPECT_FALSE(mgr.playGodArmEffect(EffectData::MakeUIEffect("fx/none"), parent, {0, 0}));
    Frames(10);
    EXPECT_EQ(called, 0);
}

TEST_F(ActionQueueTest, FailuresOfTheCallsReachTheCaller) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/fail"), calls, true);
    Frames(60);
    // No parent: an error, and the pooled effect stays in the pool for the next call.
    EXPECT_THROW(
        mgr.PlayByData(EffectData::MakeUIEffect("fx/fail"), nullptr, nullptr, nullptr, {0, 0}),
        std::invalid_argument);
    // The parent is checked before an effect is taken out. In the other order each failed call
    // would lose one pooled effect.
    ASSERT_EQ(mgr.dictEffectPool.count("fx/fail"), 1u);
    EXPECT_EQ(mgr.dictEffectPool["fx/fail"].size(), 1u);
    EXPECT_FALSE(q->gameObject()->activeSelf());
    EXPECT_EQ(
        mgr.PlayByData(EffectData::MakeUIEffect("fx/fail"), nullptr, nullptr, Object("p"), {0, 0})
            .get(),
        q);
    mgr.PutEffectToPool(q);
    EXPECT_THROW(q->InitData(nullptr, nullptr, nullptr), std::invalid_argument);
    // From here one requirement after another is met, so that each call fails at the next one: no
    // data, then data without actions, then three actions for the two players that exist.
    q->effectData = nullptr;
    EXPECT_THROW(q->Restart(nullptr, nullptr), std::invalid_argument);
    q->effectData = EffectData::MakeUIEffect("fx/fail");
    EXPECT_THROW(q->Restart(nullptr, nullptr), std::invalid_argument) << "no action list";
    q->effectData->actionList =
        std::make_shared<ActionList>(3, std::make_shared<AnimationAction>());
    EXPECT_THROW(q->Restart(nullptr, nullptr), std::runtime_error) << "more actions than players";
}

// Nothing to play is nil and one warning per effect, in normal mode (an empty pool) as in debug
// mode (neither a pooled effect nor a template); no callback ever comes.
TEST_F(ActionQueueTest, NothingToPlayIsNilWithOneWarningInEitherMode) {
    struct Case {
        bool debug;
        const char* path;
        const char* warning;
    } cases[] = {
        {false, "fx/absent", "no pooled effect \"fx/absent\": nothing is played"},
        {true, "fx/gone",
         "no pooled effect \"fx/gone\" and no effect template EffectPrefabs/fx_gone"},
    };
    // Six calls per case, three through each entry point, share one warning, so the record of what
    // was said is kept by effect and not by call. The template's name is the path with its slash
    // turned into an underscore, as in "fx/gone" and "fx_gone".
    int called = 0;
    auto cb = [&](GameObject*) { ++called; };
    for (const auto& c : cases) {
        AppConst::DebugMode = c.debug;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(mgr.PlayEffect(c.path, Object("p"), {0, 0}, cb, cb)) << c.path;
            EXPECT_FALSE(mgr.Play(EffectData::MakeUIEffect(c.path), cb, cb, Object("p"), {0, 0}))
                << c.path;
        }
        EXPECT_EQ(WarningsWith(c.warning), 1u) << c.path;
    }
    Frames(10);
    EXPECT_EQ(called, 0);
}

// Debug mode looks for "EffectPrefabs/<name>" in the built-in resources, then in the content
// folders of assets.dev_dirs (the bundle effectprefabs_<name>, as shell-pack would name it).
TEST_F(ActionQueueTest, DebugModeFindsEffectTemplatesInTheContentFolders) {
    fs::path content = dir / "content";
    fs::create_directories(content / "effectprefabs");
    // The streams are temporaries and close at the end of their statements, so both files are
    // complete on disk before the play looks for them.
    std::ofstream(content / "pack.toml")
        << "os = \"Android\"\nversion = \"1\"\nchannel = \"T\"\n"
           "[[bundle]]\nfolder = \"effectprefabs\"\nmode = \"each\"\n";
    std::ofstream(content / "effectprefabs" / "fx_dev.prefab") << kTemplate;
    Settings::Set("assets.dev_dirs", content.string());
    DevContent::Reset();
    AppConst::DebugMode = true;
    Calls calls;
    auto q = mgr.PlayEffect(
        "fx/dev", Object("p"), {0, 0}, [&](GameObject* g) { calls.done.push_back(g); },
        [&](GameObject*) { ++calls.keys; });
    // The setting is cleared before the first assertion that can end the test, so a failure does
    // not leave the folder configured for later tests. The effect exists by now and plays on
    // without it.
    Settings::Set("assets.dev_dirs", "");
    DevContent::Reset();
    ASSERT_TRUE(q);
    Frames(40);
    ASSERT_EQ(q->listPlayer.size(), 2u);
    // A template brings its own player objects, so the names are those of its children and not the
    // "action_0" that a JSON effect gives to the players it makes.
    EXPECT_EQ(q->listPlayer[0]->gameObject()->name(), "p0");
    EXPECT_EQ(calls.done.size(), 1u);
    EXPECT_EQ(calls.keys, 1);
}

// A replay from the pool takes its call's frame rate and ending, as a new effect would: built at
// 30 frames per second and looping, replayed by PlayEffect with an offset of 30 and no loop, it
// plays at 60 and finishes.
TEST_F(ActionQueueTest, AReplayPlaysAtTheRateAndEndingOfItsCall) {
    Calls first;
    ActionQueue* q = JsonEffect(Effect("fx/rate", true), first, true);
    Frames(1);
    ASSERT_EQ(q->listPlayer.size(), 2u);
    EXPECT_EQ(q->listPlayer[0]->framesPerSecond(), 30);
    // Put into the pool while it is still looping, so the replay also has to replace the state of
    // an unfinished play.
    mgr.PutEffectToPool(q);
    Calls again;
    auto played = mgr.PlayEffect(
        "fx/rate", Object("p"), {0, 0}, [&](GameObject* g) { again.done.push_back(g); },
        [&](GameObject*) { ++again.keys; }, 30, 30, false);
    ASSERT_EQ(played.get(), q);
    for (auto& p : q->listPlayer) EXPECT_EQ(p->framesPerSecond(), 60);
    // Three frames at 60 per second on 1/60 s engine frames: one drawn every second frame.
    Frames(7);
    EXPECT_EQ(again.done.size(), 1u) << "a non-looping replay finishes";
    EXPECT_TRUE(mgr.dictEffectPool.count("fx/rate"));

    auto slow = mgr.PlayEffect("fx/rate", Object("p"), {0, 0}, nullptr, nullptr, 30, -20, true);
    ASSERT_EQ(slow.get(), q);
    // The offset may be negative: 30 - 20 = 10 frames per second.
    for (auto& p : q->listPlayer) EXPECT_EQ(p->framesPerSecond(), 10);
}

// An effect whose players would draw from no atlas plays on (key frames, completion) and says so
// once, however many copies of it play.
TEST_F(ActionQueueTest, AnEffectWithoutAnAtlasSaysSoOnce) {
    Calls calls;
    for (int i = 0; i < 2; ++i) {
        ActionQueue* q = JsonEffect(Effect("fx/bare"), calls, true);
        // This works because the queue reads the atlas when it starts, and no frame has run since
        // it was made. Two copies with two key frames each give the four calls expected below.
        q->preSetAtlas = nullptr;
    }
    Frames(60);
    EXPECT_EQ(calls.done.size(), 2u);
    EXPECT_EQ(calls.keys, 4);
    EXPECT_EQ(WarningsWith("effect \"fx/bare\" has no atlas"), 1u);
    ActionQueue* withAtlas = JsonEffect(Effect("fx/dressed"), calls, true);
    Frames(1);
    EXPECT_EQ(withAtlas->listPlayer[0]->atlas.get(), atlas.get());
    EXPECT_EQ(WarningsWith("fx/dressed"), 0u);
}

// The pool filled ahead: Prewarm adds ready effects (their players made), plays take them oldest
// first, and the counters show made, alive, pooled, reused and missed.
TEST_F(ActionQueueTest, PrewarmFillsThePoolAndTheCountersFollowThePlays) {
    Wiring::Get().effectAtlas = [this](const std::string& name) {
        return name == "fx/warm" ? atlas : nullptr;
    };
    Effect("fx/warm");  // its actions in the parse cache, as a script's ResetActions leaves them
    // The counters are compared with this snapshot, as effects from earlier work may already be
    // counted in them. The pooled count is compared directly, since nothing has been put into the
    // pool yet.
    EffectPoolStats before = mgr.GetPoolStats();
    EXPECT_EQ(mgr.Prewarm("fx/warm", 3), 3);
    EffectPoolStats s = mgr.GetPoolStats();
    EXPECT_EQ(s.created - before.created, 3);
    EXPECT_EQ(s.alive - before.alive, 3);
    EXPECT_EQ(s.pooled, 3);
    EXPECT_EQ(s.prewarmed - before.prewarmed, 3);
    ASSERT_EQ(mgr.dictEffectPool["fx/warm"].size(), 3u);
    ActionQueue* oldest = mgr.dictEffectPool["fx/warm"].front().get();
    // The players exist although no engine frame has run, unlike those of an effect made by a
    // script, which get theirs when the queue starts. The effects lie inactive until a play takes
    // them.
    ASSERT_EQ(oldest->listPlayer.size(), 2u) << "ready to play";
    EXPECT_EQ(oldest->listPlayer[0]->atlas.get(), atlas.get());
    EXPECT_FALSE(oldest->gameObject()->activeSelf());

    Calls calls;
    auto played = mgr.PlayEffect(
        "fx/warm", Object("p"), {0, 0}, [&](GameObject* g) { calls.done.push_back(g); },
        [&](GameObject*) { ++calls.keys; });
    ASSERT_EQ(played.get(), oldest);
    // A path with no pooled effect counts as missed and not as reused, and it leaves the pooled
    // count alone: three were prewarmed, one was taken, two remain.
    EXPECT_FALSE(mgr.PlayEffect("fx/cold", Object("p"), {0, 0}, nullptr, nullptr));
    s = mgr.GetPoolStats();
    EXPECT_EQ(s.reused - before.reused, 1);
    EXPECT_EQ(s.missed - before.missed, 1);
    EXPECT_EQ(s.pooled, 2);
    EXPECT_EQ(s.created - before.created, 3) << "no new effect for a play from the pool";
    Frames(30);
    EXPECT_EQ(calls.done.size(), 1u);
    EXPECT_EQ(calls.keys, 2);
    EXPECT_EQ(mgr.GetPoolStats().pooled, 3) << "back in the pool";

    EXPECT_EQ(mgr.Prewarm("fx/unknown", 2), 0);
    EXPECT_EQ(WarningsWith("AnimationManager.Prewarm: effect \"fx/unknown\""), 1u);
    // Asking for none returns 0 like the unknown effect above, so a result of 0 alone does not
    // mean that something is wrong.
    EXPECT_EQ(mgr.Prewarm("fx/warm", 0), 0);

    mgr.ClearEffectPool();
    // Clearing destroys the effects at the end of the frame, so the alive count is read after one
    // has passed.
    Frames(1);
    s = mgr.GetPoolStats();
    EXPECT_EQ(s.pooled, 0);
    EXPECT_EQ(s.alive, before.alive) << "cleared effects are gone";
}

// In debug mode a template is what PlayEffect would make, so Prewarm makes that.
TEST_F(ActionQueueTest, PrewarmInDebugModeMakesTemplateEffects) {
    WriteResource("EffectPrefabs/fx_tpl.prefab", kTemplate);
    AppConst::DebugMode = true;
    EXPECT_EQ(mgr.Prewarm("fx/tpl", 2), 2);
    ASSERT_EQ(mgr.dictEffectPool["fx/tpl"].size(), 2u);
    ActionQueue* first = mgr.dictEffectPool["fx/tpl"].front().get();
    EXPECT_EQ(first->listPlayer.size(), 2u);
    Calls calls;
    auto q = mgr.PlayByData(
        EffectData::MakeUIEffect("fx/tpl"), [&](GameObject* g) { calls.done.push_back(g); },
        [&](GameObject*) { ++calls.keys; }, Object("p"), {0, 0});
    ASSERT_EQ(q.get(), first);
    Frames(30);
    // Prewarm already collected the two players, and the start that comes with the first play must
    // not add them again, which would give four.
    EXPECT_EQ(first->listPlayer.size(), 2u) << "set up once";
    EXPECT_EQ(calls.done.size(), 1u);
    EXPECT_EQ(calls.keys, 1);
    EXPECT_EQ(q->listPlayer[0]->transform()->localPosition(), Vector3(1, -2, 0));
}

TEST_F(ActionQueueTest, DepthsAndTheFrameCallbackReachThePlayers) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/depth", true), calls, true);
    Frames(1);
    q->resetDepth(5);
    // All the players get the same depth here, unlike at the start, where each one gets the base
    // plus its index (10 and 11).
    for (auto& p : q->listPlayer) EXPECT_EQ(p->depth, 5);
    std::vector<int> entered;
    q->SetOnEnterFrameCallback([&](int f) { entered.push_back(f); });
    Frames(12);
    // Twelve engine frames at one draw in three give four draws: frames 0, 1 and 2 of the first
    // action, then 0 again after the loop. The second player runs a shorter action, and its frames
    // would be mixed in if it had the callback too.
    EXPECT_EQ(entered, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(q->listPlayer[1]->onEnterFrame) << "only the first player";
}

TEST_F(ActionQueueTest, TemplateEffectsComeFromTheBuiltInTemplateInDebugModeThenFromThePool) {
    WriteResource("EffectPrefabs/fx_tpl.prefab", kTemplate);
    AppConst::DebugMode = true;
    Calls calls;
    auto done = [&](GameObject* g) { calls.done.push_back(g); };
    auto key = [&](GameObject*) { ++calls.keys; };
    auto e = EffectData::MakeUIEffect("fx/tpl");
    auto q = mgr.PlayByData(e, done, key, Object("p"), {0, 0});
    ASSERT_TRUE(q);
    // The caller's data starts without actions and is filled from the template, with its key frame
    // count and both stored actions, in time for the queue to start from it in the next frame.
    EXPECT_EQ(e->maxKeyFrameCount, 1);
    ASSERT_EQ(e->actionList->size(), 2u);
    Frames(1);
    ASSERT_EQ(q->listPlayer.size(), 2u);
    EXPECT_EQ(q->listPlayer[0]->gameObject()->name(), "p0");
    EXPECT_EQ(q->listPlayer[0]->action->actionName, "s_0");
    EXPECT_EQ(q->listPlayer[1]->depth, 31);
    Frames(30);
    EXPECT_EQ(calls.done.size(), 1u);
    EXPECT_EQ(calls.keys, 1);
    // The finished effect keeps the place of its last drawn frame: [1, 2] in the template, with y
    // negated.
    EXPECT_EQ(q->listPlayer[0]->transform()->localPosition(), Vector3(1, -2, 0));
    ASSERT_TRUE(mgr.dictEffectPool.count("fx/tpl"));

    auto again =
        mgr.PlayByData(EffectData::MakeUIEffect("fx/tpl"), done, key, Object("p2"), {0, 0});
    // The second play passes new data without actions, yet gets the same object back, already set
    // up. The totals below count both plays.
    EXPECT_EQ(again.get(), q.get());
    Frames(30);
    EXPECT_EQ(calls.done.size(), 2u);
    EXPECT_EQ(calls.keys, 2);
}

TEST_F(ActionQueueTest, ATemplateWithMorePlayersThanActionsFailsWhenItStarts) {
    auto prefab = Prefab::FromJson("t", R"({"name": "t", "components": [{"type": "ActionQueue"}],
        "children": [{"name": "p0", "components": [{"type": "ActionPlayer"}]}]})");
    auto go = Instantiate(*prefab);
    // Creating the object succeeds; the mismatch shows when the queue starts in the next frame,
    // where it is logged as an error and does not reach the caller. No player is taken into the
    // list.
    ASSERT_TRUE(go);
    Frames(1);
    EXPECT_TRUE(go->GetComponent<ActionQueue>()->listPlayer.empty());
    ASSERT_GE(ErrorCount(), 1u);
    EXPECT_NE(errors.back().find("1 players for 0 stored actions"), std::string::npos)
        << errors.back();
}

TEST_F(ActionQueueTest, CompletionCallbackMayDestroyTheEffect) {
    Calls calls;
    ActionQueue* q = JsonEffect(Effect("fx/gone"), calls, true);
    // Replaces the callback given by InitData, so the effect is destroyed in the middle of its own
    // completion, with isClear still set. The pool must not hand out the destroyed effect
    // afterwards.
    q->onAllComplete = [q](GameObject*) { q->DoDestroy(); };
    Frames(60);
    EXPECT_FALSE(mgr.GetEffectGo("fx/gone")) << "the destroyed effect is dropped from the pool";
}

TEST_F(ActionQueueTest, ParticleHelperReportsItsKeyFramesAndFinishesAfterItsPlayTime) {
    GameObject* go = Object("particles");
    auto* h = go->AddComponent<ParticleHelper>();
    h->keyFrameArr = {2, 4};
    h->playTime = 0.5f;
    std::vector<long> keys;
    long finishedAt = -1;
    h->onKeyFrame = [&](GameObject*) { keys.push_back(h->keyNum); };
    h->onFinish = [&](GameObject* g) {
        EXPECT_EQ(g, go);
        finishedAt = Time::frameCount;
    };
    Frames(60);
    EXPECT_EQ(keys, (std::vector<long>{2, 4}));
    // Half a second is 30 engine frames of 1/60 s. The small margin above that allows for a first
    // frame that takes no time and for rounding in the sum.
    EXPECT_GE(finishedAt, 30);
    EXPECT_LE(finishedAt, 33);
    EXPECT_TRUE(h->particleSystems.empty()) << "the toolkit has no particle systems";
}

TEST_F(ActionQueueTest, CardTemplatesStoreTheirActions) {
    auto prefab = Prefab::FromJson(
        "card", R"({"name": "card", "components": [{"type": "CardActionMonobehavior",
        "listAnimation": [{"actionName": "c_1", "listFrame": [{"frame": 0, "isKeyFrame": 1}]}]}]})");
    auto go = Instantiate(*prefab);
    ASSERT_TRUE(go);
    auto* c = go->GetComponent<CardActionMonobehavior>();
    ASSERT_TRUE(c->GetAnimationAction());
    EXPECT_EQ(c->GetAnimationAction()->GetKeyFrameCount(), 1);
    EXPECT_EQ(c->GetAnimationAction()->totalFrame, 1);
    c->listAnimation.clear();
    // An empty list gives a null action, so callers have to check the result before they use it.
    EXPECT_FALSE(c->GetAnimationAction());
    auto bad =
        Prefab::FromJson("bad", R"({"name": "bad", "components": [{"type": "CardActionMonobehavior",
        "listAnimation": [{"listFrame": [{"frame": "zero"}]}]}]})");
    std::string error;
    // A stored frame of the wrong type makes the whole object fail: the result is null and the
    // reason goes into the error string, rather than a card with part of its actions.
    EXPECT_FALSE(Instantiate(*bad, nullptr, &error));
    EXPECT_NE(error.find("\"frame\" is not an integer"), std::string::npos) << error;
    CardActionData data;
    EXPECT_TRUE(data.loop);
    EXPECT_EQ(data.fms, 30);
}

}  // namespace
