/*
 * Checks single tweens: end values, easing, loops, delays, killing, time control and the link to
 * the target's life. Most tests create a tween through a shortcut, configure it before the first
 * step, then advance the manager by hand and read the transform or the callback log. A Ref is
 * taken wherever a tween is queried after it may have ended. Only the driver test hands the
 * stepping back to the frame loop.
 */
#include "TweenFixture.h"

#include "engine/core/Player.h"

using namespace engine;

TEST_F(TweenTest, ShortcutsReachTheirEndValues) {
    struct Case {
        const char* name;
        std::function<Tween*(Transform*)> make;
        std::function<Vector3(Transform*)> read;
        Vector3 want;
    };
    const std::vector<Case> cases = {
        {"DOLocalMove",
         [](Transform* t) {
             return DOLocalMove(t, {10, 20, 30}, 1);
         },
         [](Transform* t) { return t->localPosition(); },
         {10, 20, 30}},
        {"DOMove",
         [](Transform* t) {
             return DOMove(t, {5, 5, 5}, 1);
         },
         [](Transform* t) { return t->position(); },
         {5, 5, 5}},
        {"DOLocalMoveY",
         [](Transform* t) { return DOMoveAxis(t, 1, 7, 1, true); },
         [](Transform* t) { return t->localPosition(); },
         {1, 7, 3}},
        {"DOScale",
         [](Transform* t) {
             return DOScale(t, {2, 3, 4}, 1);
         },
         [](Transform* t) { return t->localScale(); },
         {2, 3, 4}},
        {"DOScaleX",
         [](Transform* t) { return DOScaleAxis(t, 0, 0.5f, 1); },
         [](Transform* t) { return t->localScale(); },
         {0.5f, 1, 1}},
        {"DOLocalRotate",
         [](Transform* t) {
             return DOLocalRotate(t, {0, 0, 90}, 1);
         },
         [](Transform* t) { return t->localEulerAngles(); },
         {0, 0, 90}},
    };
    for (const auto& c : cases) {
        Transform* parent = NewTransform("parent");
        // The offset parent keeps local and world space apart: a tween that mixed them up would be
        // 100 off in x.
        parent->setLocalPosition({100, 0, 0});
        Transform* t = NewTransform();
        t->SetParent(parent, false);
        t->setLocalPosition({1, 2, 3});
        Ref<Tween> tw(c.make(t));
        ASSERT_TRUE(tw) << c.name;
        tw->SetEase(Ease::Linear);
        Step(5);
        // Eleven steps in all, one more than the 1 s tween needs, so rounding cannot leave it
        // unfinished.
        Step(6);
        SCOPED_TRACE(c.name);
        ExpectNear(c.read(t), c.want, 1e-3f);
        EXPECT_FALSE(tw->IsActive()) << "auto-killed when complete";
    }
    EXPECT_EQ(DOLocalMove(nullptr, {}, 1), nullptr);
}

TEST_F(TweenTest, LinearMidpointAndDefaultEase) {
    Transform* t = NewTransform();
    DOLocalMove(t, {10, 0, 0}, 1)->SetEase(Ease::Linear);
    Step(4);
    EXPECT_NEAR(t->localPosition().x, 4, 1e-4);
    Transform* u = NewTransform();
    Ref<Tween> tw(DOLocalMove(u, {10, 0, 0}, 1));
    EXPECT_EQ(tw->ease(), Ease::OutQuad);
    Step(5);
    // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75 of the way.
    EXPECT_NEAR(u->localPosition().x, 7.5f, 1e-4);
}

TEST_F(TweenTest, RotationTakesTheShortWayUnlessAskedNotTo) {
    Transform* a = NewTransform();
    a->setLocalEulerAngles({0, 0, 350});
    DOLocalRotate(a, {0, 0, 10}, 1)->SetEase(Ease::Linear);
    Step(5);  // halfway on the short way is 0 degrees, on the long way 180
    // Folds the angle into a range around 0, so that 359.995 counts as -0.005 and not as far away
    // from 0.
    EXPECT_NEAR(std::fmod(a->localEulerAngles().z + 180, 360) - 180, 0, 1e-2);
    Transform* b = NewTransform();
    b->setLocalEulerAngles({0, 0, 350});
    // This mode takes the angles as plain numbers: from 350 down to 10, with 180 in the middle.
    DOLocalRotate(b, {0, 0, 10}, 1, RotateMode::FastBeyond360)->SetEase(Ease::Linear);
    Step(5);
    EXPECT_NEAR(b->localEulerAngles().z, 180, 1e-2);
}

TEST_F(TweenTest, DelayLoopsAndCallbacks) {
    struct Case {
        LoopType type;
        int loops;
        float at;    // seconds stepped
        float want;  // x of a 0 -> 10 linear move of 1 s
        int steps;   // OnStepComplete calls so far
        bool done;
    };
    // Position and step count follow from whole loops plus a remainder. Incremental at 2.5 s has
    // two loops of 10 behind it and half of the third, so 25; yoyo at 1.25 s has gone a quarter of
    // the way back, so 7.5. A loop count of -1 never completes.
    const Case cases[] = {
        {LoopType::Restart, 3, 1.5f, 5, 1, false},
        {LoopType::Restart, 3, 3.5f, 10, 3, true},
        {LoopType::Yoyo, 2, 1.25f, 7.5f, 1, false},
        {LoopType::Yoyo, 2, 2.5f, 0, 2, true},
        {LoopType::Incremental, 3, 2.5f, 25, 2, false},
        {LoopType::Incremental, 3, 3.5f, 30, 3, true},
        {LoopType::Restart, -1, 10.5f, 5, 10, false},
    };
    for (const auto& c : cases) {
        TweenManager::Instance().Clear();
        log.clear();
        Transform* t = NewTransform();
        Ref<Tween> tw(DOLocalMove(t, {10, 0, 0}, 1));
        tw->SetEase(Ease::Linear).SetLoops(c.loops, c.type).SetDelay(0.5f);
        tw->OnStart(Note("start")).OnStepComplete(Note("step")).OnComplete(Note("complete"));
        Step(3, 0.125f);  // inside the delay: nothing yet
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(t->localPosition().x, 0);
        // The extra step uses up the rest of the 0.5 s delay, since 3 * 0.125 is 0.375. For 1.5 s
        // another 12 steps follow. Steps of 0.125 add up exactly in binary, so loop boundaries are
        // hit without rounding.
        Step(1 + static_cast<int>(c.at / 0.125f + 0.5f), 0.125f);
        SCOPED_TRACE(static_cast<int>(c.type) * 100 + c.loops);
        EXPECT_NEAR(t->localPosition().x, c.want, 1e-3);
        EXPECT_EQ(std::count(log.begin(), log.end(), "step"), c.steps);
        // OnStart belongs to the whole tween and does not repeat with the loops.
        EXPECT_EQ(std::count(log.begin(), log.end(), "start"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "complete"), c.done ? 1 : 0);
        EXPECT_EQ(tw->IsActive(), !c.done);
    }
}

TEST_F(TweenTest, KillCompleteAndKillByTarget) {
    Transform* t = NewTransform();
    Ref<Tween> a(DOLocalMove(t, {10, 0, 0}, 1));
    a->SetEase(Ease::Linear).OnComplete(Note("a.complete")).OnKill(Note("a.kill"));
    Step(3);
    // A plain Kill leaves the transform where it is and calls OnKill, but not OnComplete.
    a->Kill();
    float x = t->localPosition().x;
    Step(10);
    EXPECT_EQ(t->localPosition().x, x);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(log, (std::vector<std::string>{"a.kill"}));

    log.clear();
    Ref<Tween> b(DOLocalMove(t, {-5, 0, 0}, 1));
    b->OnComplete(Note("b.complete"));
    Step(1);
    b->Kill(true);  // jumps to the end first
    EXPECT_EQ(t->localPosition().x, -5);
    EXPECT_EQ(log, (std::vector<std::string>{"b.complete"}));

    Transform* other = NewTransform("other");
    DOLocalMove(t, {1, 1, 1}, 1);
    DOScale(t, {2, 2, 2}, 1);
    Ref<Tween> keep(DOScale(other, {3, 3, 3}, 1));
    // Only the two tweens on t count; a second call finds nothing left, and the tween on the other
    // object goes on.
    EXPECT_EQ(DOKill(t), 2);
    EXPECT_EQ(DOKill(t), 0);
    EXPECT_TRUE(keep->IsActive());
    EXPECT_EQ(TweenManager::Instance().activeCount(), 1);
}

TEST_F(TweenTest, KilledFromItsOwnCallback) {
    Transform* t = NewTransform();
    Ref<Tween> tw(DOLocalMove(t, {10, 0, 0}, 1));
    int updates = 0;
    tw->SetEase(Ease::Linear).OnUpdate([&] {
        // The second update comes at 0.2 s, where x is 2. The three remaining steps must neither
        // move the transform nor call back again.
        if (++updates == 2) tw->Kill();
    });
    Step(5);
    EXPECT_EQ(updates, 2);
    EXPECT_NEAR(t->localPosition().x, 2, 1e-4);
}

TEST_F(TweenTest, DestroyedTargetStopsSilently) {
    Ref<GameObject> go = GameObject::Create("Gone");
    Ref<Tween> tw(DOLocalMove(go->transform(), {10, 0, 0}, 1));
    tw->OnComplete(Note("complete")).OnKill(Note("kill")).OnUpdate(Note("update"));
    Step(2);
    scene.DestroyImmediate(go.get());
    // Drops the update entries of the first two steps, so that anything logged from here on comes
    // after the destruction.
    log.clear();
    Step(20);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(tw->IsActive());
    EXPECT_EQ(TweenManager::Instance().activeCount(), 0);

    // A setter tween with a widget-like target follows the same rule.
    Ref<GameObject> w = GameObject::Create("Widget");
    Color color = Color::white();
    Ref<Tween> fade(Tweening::ToAlpha([&] { return color; }, [&](Color c) { color = c; }, 0, 1));
    // The getter and setter only know a local colour; SetTarget is what ties the tween to the
    // widget's life.
    fade->SetTarget(w.get()).SetEase(Ease::Linear);
    Step(5);
    EXPECT_NEAR(color.a, 0.5f, 1e-4);
    EXPECT_EQ(color.r, 1);
    scene.DestroyImmediate(w.get());
    Step(5);
    EXPECT_NEAR(color.a, 0.5f, 1e-4);
    EXPECT_FALSE(fade->IsActive());
}

TEST_F(TweenTest, FromRelativeAndSnapping) {
    Transform* a = NewTransform();
    a->setLocalPosition({1, 1, 1});
    // From swaps the roles: the given value becomes the start and the current position the end.
    DOLocalMove(a, {9, 9, 9}, 1)->From();
    ExpectNear(a->localPosition(), {9, 9, 9});  // jumps to the from value at once
    Step(11);
    ExpectNear(a->localPosition(), {1, 1, 1});

    Transform* b = NewTransform();
    b->setLocalPosition({1, 0, 0});
    // Relative adds the value to the start, 1 + 2 = 3.
    DOLocalMove(b, {2, 0, 0}, 1)->SetRelative();
    Step(11);
    ExpectNear(b->localPosition(), {3, 0, 0});

    Transform* c = NewTransform();
    auto* s = DOLocalMove(c, {10, 0, 0}, 1, true);
    s->SetEase(Ease::Linear);
    // 0.33 s of a 10 unit move is 3.3, which snapping rounds to 3.
    Step(1, 0.33f);
    EXPECT_EQ(c->localPosition().x, 3);
}

TEST_F(TweenTest, TimeScalePauseAndManualGoto) {
    float v = 0;
    auto* tw = Tweening::To<float>([&] { return v; }, [&](float x) { v = x; }, 100, 10);
    tw->SetEase(Ease::Linear);
    auto* real = Tweening::To<float>([] { return 0.0f; }, [&](float) {}, 1, 10);
    // Makes the tween follow the second argument of Update, the unscaled time.
    real->SetUpdate(true);
    TweenManager::Instance().Update(0, 1);  // game time frozen, real time moves
    EXPECT_EQ(v, 0);
    EXPECT_NEAR(real->Elapsed(), 1, 1e-6);
    TweenManager::Instance().timeScale = 2;
    // 1 s at time scale 2 counts as 2 s, and the value grows by 10 per second.
    Step(1, 1);
    EXPECT_NEAR(v, 20, 1e-4);
    tw->Pause();
    Step(3, 1);
    EXPECT_NEAR(v, 20, 1e-4);
    // Goto applies the value at 5 s at once without resuming, so play goes on from there: 5 + 2 s
    // gives 70.
    tw->Goto(5);
    EXPECT_NEAR(v, 50, 1e-4);
    EXPECT_FALSE(tw->IsPlaying());
    tw->Play();
    Step(1, 1);
    EXPECT_NEAR(v, 70, 1e-4);
}

TEST_F(TweenTest, DriverStepsWithTheFrameLoop) {
    // Switched on before the tween is created, because the driver object looked up below has to
    // exist by then.
    TweenManager::Instance().autoDrive = true;
    FixedClock clock(0.1);
    Player player(scene, &clock);
    Transform* t = NewTransform();
    Ref<Tween> tw(DOLocalMove(t, {0, 10, 0}, 1));
    tw->SetEase(Ease::Linear).OnComplete(Note("complete"));
    ASSERT_NE(GameObject::Find("[Tweens]"), nullptr);
    player.RunFrames(7);  // the first frame has no delta
    // Seven frames bring six deltas of 0.1 s, so the move is at 6 of 10.
    EXPECT_NEAR(t->localPosition().y, 6, 1e-3);
    player.RunFrames(10);
    EXPECT_EQ(log, (std::vector<std::string>{"complete"}));
}

TEST_F(TweenTest, KilledTweenLetsGoOfItsCallbacksAfterTheUpdate) {
    // Script callbacks may hold the tween itself; letting go of them breaks the cycle.
    auto token = std::make_shared<int>(0);
    Transform* t = NewTransform();
    Sequence* s = Tweening::NewSequence();
    s->Append(DOLocalMove(t, {1, 0, 0}, 1)->OnComplete([token] {}));
    s->AppendCallback([token] {}).OnKill([token] {});
    Ref<Tween> held(s);
    // One for the local pointer and one for each of the three callbacks, the nested tween's
    // included.
    EXPECT_EQ(token.use_count(), 4);
    s->Kill();
    // Kill alone is not enough: the callbacks are let go in the next update, so that one which is
    // still running is not destroyed under itself.
    Step(1);
    // held still keeps the sequence itself alive, so the count can only drop if the callbacks were
    // cleared.
    EXPECT_EQ(token.use_count(), 1);
}
