#include "TweenFixture.h"

using namespace engine;

TEST_F(TweenTest, LinearPathPassesEveryPointAtConstantSpeed) {
    Transform* t = NewTransform();
    // Legs of 10, 10 and 20 units from the start (0, 0, 0).
    std::vector<Vector3> path = {{10, 0, 0}, {10, 10, 0}, {10, 10, 20}};
    Ref<PathTweener> tw(DOLocalPath(t, path, 4, PathType::Linear, PathMode::Full3D, 10));
    tw->SetEase(Ease::Linear);
    EXPECT_EQ(tw->pathMode(), PathMode::Full3D);
    EXPECT_EQ(tw->resolution(), 10);
    struct Probe {
        int steps;
        Vector3 want;
    };
    const Probe probes[] = {
        {5, {5, 0, 0}},   {5, {10, 0, 0}},    {5, {10, 5, 0}},
        {5, {10, 10, 0}}, {10, {10, 10, 10}}, {10, {10, 10, 20}},
    };
    for (const auto& p : probes) {
        Step(p.steps);
        ExpectNear(t->localPosition(), p.want, 1e-3f);
    }
    EXPECT_NEAR(tw->length(), 40, 1e-4);
}

TEST_F(TweenTest, CurvedPathGoesThroughItsWaypoints) {
    Transform* t = NewTransform();
    t->setLocalPosition({0, 0, 0});
    Ref<PathTweener> tw(
        DOLocalPath(t, {{10, 10, 0}, {20, 0, 0}}, 1, PathType::CatmullRom, PathMode::Full3D, 20));
    tw->SetEase(Ease::Linear);
    Step(1, 0.01f);
    // Symmetric path: the middle of its length is the middle waypoint.
    ExpectNear(tw->PointAt(0.5f), {10, 10, 0}, 1e-3f);
    EXPECT_GT(tw->length(), 2 * std::sqrt(200.0f));  // longer than the straight legs
    Vector3 quarter = tw->PointAt(0.25f);
    EXPECT_GT(quarter.y, 5);  // bulges out of the straight leg
    Step(200, 0.01f);
    ExpectNear(t->localPosition(), {20, 0, 0}, 1e-3f);
}

TEST_F(TweenTest, PathEdgeCases) {
    // No waypoints: stays put. Closed path: returns to the start. World space: DOPath.
    Transform* a = NewTransform();
    a->setLocalPosition({1, 2, 3});
    DOLocalPath(a, {}, 1);
    Step(11);
    ExpectNear(a->localPosition(), {1, 2, 3});

    Transform* b = NewTransform();
    DOLocalPath(b, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 1)
        ->SetOptions(true)
        .SetEase(Ease::Linear);
    Step(5);  // 20 of the square's 40 units
    ExpectNear(b->localPosition(), {10, 10, 0}, 1e-3f);
    Step(6);
    ExpectNear(b->localPosition(), {0, 0, 0}, 1e-3f);

    Transform* parent = NewTransform("p");
    parent->setLocalPosition({100, 0, 0});
    Transform* c = NewTransform();
    c->SetParent(parent, false);
    DOPath(c, {{100, 50, 0}}, 1);
    Step(11);
    ExpectNear(c->position(), {100, 50, 0}, 1e-3f);
    ExpectNear(c->localPosition(), {0, 50, 0}, 1e-3f);
}
