/*
 * Checks how a sequence places tweens, callbacks and gaps on one timeline and drives them as a
 * unit. Each test builds the sequence first and then advances the manager with Step, 0.1 s at a
 * time, comparing transforms and the order of the entries in log. Runs to the end go a little past
 * the duration, so rounding in the summed steps cannot leave the last item unfinished.
 */
#include "TweenFixture.h"

using namespace engine;

TEST_F(TweenTest, SequenceRunsItemsInOrderFromWhereThePreviousEnded) {
    Transform* t = NewTransform();
    Sequence* s = Tweening::NewSequence();
    auto* a = DOLocalMove(t, {10, 0, 0}, 1);
    auto* b = DOLocalMove(t, {10, 10, 0}, 1);
    a->SetEase(Ease::Linear).OnComplete(Note("a.complete"));
    b->SetEase(Ease::Linear).OnStart(Note("b.start"));
    s->Append(a).AppendCallback(Note("between")).Append(b).AppendInterval(0.5f);
    s->AppendCallback(Note("end")).OnComplete(Note("seq.complete"));
    // 1 s for a, 1 s for b and the 0.5 s interval; callbacks take no time.
    EXPECT_FLOAT_EQ(s->Duration(), 2.5f);
    Ref<Tween> seq(s);
    // At 1.5 s a is over and b is halfway from y 0 to y 10.
    Step(15);
    ExpectNear(t->localPosition(), {10, 5, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"a.complete", "between", "b.start"}));
    Step(11);
    ExpectNear(t->localPosition(), {10, 10, 0});
    EXPECT_EQ(log.back(), "seq.complete");
    EXPECT_EQ(log[log.size() - 2], "end");
    EXPECT_FALSE(seq->IsActive());
    EXPECT_EQ(TweenManager::Instance().activeCount(), 0);
}

TEST_F(TweenTest, SequenceJoinInsertAndPrepend) {
    Transform* t = NewTransform();
    Sequence* s = Tweening::NewSequence();
    s->Append(DOMoveAxis(t, 0, 4, 1, true));
    s->Join(DOScale(t, {2, 2, 2}, 2));  // starts with the last appended
    // Insert takes a time on the sequence: this move runs from 0.5 to 1 s, alongside the other
    // two.
    s->Insert(0.5f, DOMoveAxis(t, 2, 8, 0.5f, true));
    s->Prepend(DOMoveAxis(t, 1, 3, 1, true));  // shifts everything by a second
    EXPECT_FLOAT_EQ(s->Duration(), 3);
    Step(10);  // 1 s: only the prepended move has run
    ExpectNear(t->localPosition(), {0, 3, 0});
    ExpectNear(t->localScale(), {1, 1, 1});
    // At 2 s the x and z moves are over, while the 2 s scale is only half done.
    Step(10);
    ExpectNear(t->localPosition(), {4, 3, 8});
    EXPECT_GT(t->localScale().x, 1);
    Step(11);
    ExpectNear(t->localScale(), {2, 2, 2});
}

TEST_F(TweenTest, SequenceLoopsYoyoAndRestart) {
    struct Case {
        LoopType type;
        float at;
        float want;
        int callbacks;
    };
    // Going back, a yoyo reaches the callback at 0 last: one call by 1.5 s, two by 2 s.
    const Case cases[] = {
        {LoopType::Restart, 1.5f, 5, 2},  // the callback at 0 fires again in each loop
        {LoopType::Yoyo, 1.5f, 5, 1},
        {LoopType::Yoyo, 2.0f, 0, 2},
    };
    for (const auto& c : cases) {
        TweenManager::Instance().Clear();
        log.clear();
        Transform* t = NewTransform();
        Sequence* s = Tweening::NewSequence();
        s->AppendCallback(Note("cb"));
        s->Append(DOMoveAxis(t, 0, 10, 1, true)->SetEase(Ease::Linear));
        s->SetLoops(2, c.type);
        // Adding 0.5 rounds to the nearest step: 1.5 s becomes 15 steps.
        Step(static_cast<int>(c.at * 10 + 0.5f));
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_NEAR(t->localPosition().x, c.want, 1e-3);
        EXPECT_EQ(static_cast<int>(log.size()), c.callbacks);
    }
}

TEST_F(TweenTest, SequenceRefusesRunningOrNestedTweensAndKillsSilentlyWithItsTarget) {
    Transform* t = NewTransform();
    auto* running = DOLocalMove(t, {1, 0, 0}, 1);
    // One step sets the tween running, which is why Append turns it away below.
    Step(1);
    Sequence* s = Tweening::NewSequence();
    s->Append(running);
    EXPECT_EQ(s->itemCount(), 0u);
    auto* fresh = DOScale(t, {2, 2, 2}, 1);
    s->Append(fresh);
    Sequence* other = Tweening::NewSequence();
    other->Append(fresh);
    EXPECT_EQ(other->itemCount(), 0u);
    EXPECT_TRUE(fresh->IsNested());
    // Killing by target leaves nested tweens to their sequence.
    DOKill(t);
    Ref<Tween> seq(s);
    s->SetTarget(t->gameObject()).OnComplete(Note("complete"));
    Step(3);
    scene.DestroyImmediate(t->gameObject());
    Step(10);
    EXPECT_FALSE(seq->IsActive());
    EXPECT_TRUE(log.empty());
}

TEST_F(TweenTest, SequenceSkipsANestedTweenWhoseObjectIsGone) {
    // The reference keeps the object readable after the scene destroys it.
    Ref<GameObject> gone = GameObject::Create("Gone");
    Transform* kept = NewTransform("Kept");
    Sequence* s = Tweening::NewSequence();
    s->Append(DOLocalMove(gone->transform(), {5, 0, 0}, 1)->OnComplete(Note("gone.complete")));
    s->Join(DOLocalMove(kept, {7, 0, 0}, 1)->OnComplete(Note("kept.complete")));
    s->OnComplete(Note("seq.complete"));
    Step(2);
    float x = gone->transform()->localPosition().x;
    EXPECT_GT(x, 0);
    scene.DestroyImmediate(gone.get());
    Step(12);
    EXPECT_EQ(gone->transform()->localPosition().x, x);
    EXPECT_NEAR(kept->localPosition().x, 7, 1e-4);
    EXPECT_EQ(log, (std::vector<std::string>{"kept.complete", "seq.complete"}));
}
