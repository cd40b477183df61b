// Placement, manual height and Bezier paths.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIWidget.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Global.h"
#include "shell/ui/Bezier.h"
#include "shell/ui/TransformHelper.h"
#include "shell/ui/UIRootExtend.h"

using namespace engine;
using Attach = TransformHelper::Attach;

namespace {

// Objects are created into the current scene, so it is made current before each test and emptied
// afterwards.
class Placement : public ::testing::Test {
protected:
    Scene scene;
    void SetUp() override { scene.MakeCurrent(); }
    void TearDown() override { scene.Clear(); }
    // The returned pointer is used after the local handle is gone and is valid until the scene is
    // cleared.
    UIWidget* Widget(const char* name, Vector3 pos, int w, int h) {
        auto go = GameObject::Create(name);
        go->transform()->setLocalPosition(pos);
        auto* widget = go->AddComponent<UIWidget>();
        widget->SetDimensions(w, h);
        return widget;
    }
};

TEST_F(Placement, AttachEyesAndPointFollowTheirTables) {
    struct Row {
        const char* what;
        int op;  // 0 AttachToTarget, 1 EyesToTarget, 2 AttachToPoint
        Attach type;
        float off;
        Vector3 expected;
    };
    // Target at (100, 0) sized 51 x 51; item at (7, 9) sized 31 x 31 (halves: 25 and 15 in whole
    // units, 25.5 and 15.5 exact). The point is (100, 0).
    const Row rows[] = {
        {"target right", 0, Attach::right, 0, {140, 9, 0}},
        {"target right with offset", 0, Attach::right, 3, {143, 9, 0}},
        {"target left", 0, Attach::left, 0, {60, 9, 0}},
        {"target top", 0, Attach::top, 0, {7, 41, 0}},
        {"target bottom", 0, Attach::bottom, 2, {7, -39, 0}},
        {"eyes top", 1, Attach::top, 4, {11, -10, 0}},
        {"eyes bottom", 1, Attach::bottom, 4, {11, 10, 0}},
        {"eyes sideways stays", 1, Attach::left, 4, {7, 9, 5}},
        {"point right", 2, Attach::right, 3, {115, 12, 0}},
        {"point left", 2, Attach::left, 3, {85, 12, 0}},
        {"point top", 2, Attach::top, 3, {7, 18, 0}},
        {"point bottom", 2, Attach::bottom, 3, {7, -12, 0}},
        {"unknown side stays", 0, static_cast<Attach>(9), 3, {7, 9, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // New widgets for each row, because placing an item moves it and the next row counts on
        // (7, 9, 5).
        UIWidget* target = Widget("target", {100, 0, 0}, 51, 51);
        UIWidget* item = Widget("item", {7, 9, 5}, 31, 31);
        if (r.op == 1) item->SetDimensions(31, 71);  // taller than the target by 20
        if (r.op == 0) TransformHelper::AttachToTarget(item, target, r.type, r.off);
        if (r.op == 1) TransformHelper::EyesToTarget(item, target, r.type, static_cast<int>(r.off));
        if (r.op == 2) TransformHelper::AttachToPoint(item, {100, 0}, r.type, r.off);
        EXPECT_EQ(item->transform()->localPosition(), r.expected);
    }
}

TEST_F(Placement, ScreenEdgesAndSingleCoordinates) {
    Global::ManualHeight = 960;
    auto go = GameObject::Create("bar");
    Transform* t = go->transform();
    t->setLocalPosition({5, 5, 5});
    // Half the manual height, less the margin and half the item: 480 - 10 - 50 = 420. The bottom
    // is the mirror image, and both set x and z to 0.
    TransformHelper::Top2Screen(t, 10, 100);
    EXPECT_EQ(t->localPosition(), Vector3(0, 420, 0));
    TransformHelper::Bottom2Screen(t, 10, 100);
    EXPECT_EQ(t->localPosition(), Vector3(0, -420, 0));

    auto parent = GameObject::Create("parent");
    parent->transform()->setLocalPosition({100, 200, 0});
    t->SetParent(parent->transform(), false);
    t->setLocalPosition({1, 2, 3});
    // The parent stands at x = 100, so world 150 is local 50; y and z are untouched.
    TransformHelper::SetTransformX(t, 150);  // world x
    EXPECT_EQ(t->localPosition(), Vector3(50, 2, 3));
    TransformHelper::SetTransformLocalY(t, -4);
    TransformHelper::AddTransformLocalX(t, 5);
    // Replaces the -4 set just before, while x keeps the sum 50 + 5 = 55.
    TransformHelper::SetRectTransformAnchoredPositionY(t, 8);
    EXPECT_EQ(t->localPosition(), Vector3(55, 8, 3));
    TransformHelper::SetTransformLocalAngle(t, 90);
    EXPECT_NEAR(t->localEulerAngles().z, 90, 1e-3);
    // Half the size is taken off both coordinates: 100 - 20.5 = 79.5 and 50 - 10 = 40. The odd
    // width shows that the half is not cut to a whole number.
    EXPECT_EQ(TransformHelper::ConvertLeftTopToCenter(100, 50, 41, 20), Vector2(79.5f, 40));
    Global::ManualHeight = 960;
}

// The height that keeps 640 units of width is 640 * h / w, cut to a whole number and never below
// 960: 720 x 1280 gives 1137.8, so 1137, and landscape stays at 960. The ratio is the part above
// 960 divided by 174 and capped at 1, so 1000 gives 40 / 174 and 1137 gives 1.
TEST(ManualHeight, FollowsTheScreenAspect) {
    struct Row {
        int w, h;
        int manual;
        float ratio, scale;
    } rows[] = {
        {1080, 2160, 1280, 1.0f, 1280.0f / 960},  // taller than 2:3: width fits
        {1536, 2048, 960, 0.0f, 1.0f},            // 4:3: the design height
        {640, 960, 960, 0.0f, 1.0f},              // exactly the design
        {720, 1280, 1137, 1.0f, 1137.0f / 960},
        {640, 1000, 1000, 40.0f / 174, 1000.0f / 960},
        {1920, 1080, 960, 0.0f, 1.0f},  // landscape
    };
    Scene scene;
    scene.MakeCurrent();
    auto go = GameObject::Create("UI_Root");
    auto* root = go->AddComponent<UIRoot>();
    auto* ext = go->AddComponent<UIRootExtend>();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        Screen::width = r.w;
        Screen::height = r.h;
        ext->Apply();
        EXPECT_EQ(root->manualHeight, r.manual);
        EXPECT_EQ(Global::ManualHeight, r.manual);
        EXPECT_NEAR(GameConfig::GetScreenHightDeuRatio, r.ratio, 1e-5);
        EXPECT_NEAR(GameConfig::g_fElementScaleRatio, r.scale, 1e-5);
        EXPECT_EQ(GameConfig::g_fScaleY, GameConfig::g_fElementScaleRatio);
    }
    scene.Clear();
    // The height is static, so the design value is restored for tests that follow.
    Global::ManualHeight = 960;
}

TEST(ManualHeight, AppliedAtStartAndOnTheFirstTwoFixedSteps) {
    Scene scene;
    scene.MakeCurrent();
    FixedClock clock(1.0 / 60);
    Player player(scene, &clock);
    Screen::width = 1080;
    Screen::height = 2160;
    auto go = GameObject::Create("UI_Root");
    auto* root = go->AddComponent<UIRoot>();
    auto* ext = go->AddComponent<UIRootExtend>();
    player.RunFrame();
    EXPECT_EQ(root->manualHeight, 1280);
    // A size that settles late is picked up by the fixed steps, but only by the first two.
    Screen::width = 1000;
    Screen::height = 2500;
    // A fixed step need not fall on each frame, so this waits for the count; the limit of 30
    // frames keeps a broken counter from hanging the test.
    for (int i = 0; i < 30 && ext->count < 2; ++i) player.RunFrame();
    ASSERT_EQ(ext->count, 2);
    // 640 * 2500 / 1000 = 1600.
    EXPECT_EQ(root->manualHeight, 1600);
    Screen::width = 640;
    Screen::height = 960;
    // This size would give 960, so a height still at 1600 proves that the later steps no longer
    // apply it.
    player.RunFrames(30);
    EXPECT_EQ(ext->count, 2);
    EXPECT_EQ(root->manualHeight, 1600);
    scene.Clear();
    Global::ManualHeight = 960;
}

TEST(BezierCurve, StraightLineWithEaseInOut) {
    // Zero tangents put the control points on the ends, which leaves only the easing 3t^2 - 2t^3
    // along the line.
    Bezier b({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {100, 200, 0});
    EXPECT_EQ(b.GetPointAtTime(0), Vector3(0, 0, 0));
    Vector3 mid = b.GetPointAtTime(0.5f);
    EXPECT_NEAR(mid.x, 50, 1e-4);
    EXPECT_NEAR(mid.y, 100, 1e-4);
    // Slow at both ends: a quarter of the time covers 3t^2 - 2t^3 = 15.625% of the way.
    EXPECT_NEAR(b.GetPointAtTime(0.25f).x, 15.625f, 1e-4);
    EXPECT_NEAR(b.GetPointAtTime(1).x, 100, 1e-4);
    // Outside 0..1 the cubic extrapolates: 3t^2 - 2t^3 at t = 2 is -4.
    EXPECT_NEAR(b.GetPointAtTime(2).x, -400, 1e-3);
}

TEST(BezierCurve, TangentsAreOffsetsFromTheEnds) {
    // Control points p0 + p1 = (0, 100) and p3 + p2 = (100, 100).
    Bezier b({0, 0, 0}, {0, 100, 0}, {0, 100, 0}, {100, 0, 0});
    Vector3 mid = b.GetPointAtTime(0.5f);
    EXPECT_NEAR(mid.x, 50, 1e-4);
    // Both control points weigh 0.375 at the middle, together 0.75 of 100.
    EXPECT_NEAR(mid.y, 75, 1e-4);  // 0.75 of the control height at the middle
}

// The points are public and may change between calls, so the curve must not go on using
// coefficients worked out from old ones. Moving p3 shifts the end to 20; moving p0 afterwards
// shifts the start to 4 and leaves the end where it was.
TEST(BezierCurve, CoefficientsFollowChangedPoints) {
    Bezier b({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_NEAR(b.GetPointAtTime(1).x, 10, 1e-5);
    b.p3 = {20, 0, 0};
    EXPECT_NEAR(b.GetPointAtTime(1).x, 20, 1e-5);
    b.p0 = {4, 0, 0};
    EXPECT_NEAR(b.GetPointAtTime(0).x, 4, 1e-5);
    EXPECT_NEAR(b.GetPointAtTime(1).x, 20, 1e-5);

    Bezier zero({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    for (float t : {0.0f, 0.3f, 1.0f, 5.0f}) EXPECT_EQ(zero.GetPointAtTime(t), Vector3(0, 0, 0));
}

TEST(BezierCurve, CreatePathLeavesOutTheStartAndEndsAtTheEnd) {
    // The two ends come first here and the tangents after them, unlike the constructor, which has
    // the tangents in between. Four points fall at t = 0.25, 0.5, 0.75 and 1, so x runs 15.625,
    // 50, 84.375, 100 and the start itself is left out.
    auto path = Bezier::CreatePath({0, 0, 0}, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, 4);
    ASSERT_EQ(path.size(), 4u);
    Bezier ref({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {100, 0, 0});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(path[i], ref.GetPointAtTime((i + 1) / 4.0f)) << i;
    EXPECT_NEAR(path[3].x, 100, 1e-4);
    // A count of zero or less gives an empty path.
    EXPECT_TRUE(Bezier::CreatePath({0, 0, 0}, {1, 1, 1}, {}, {}, 0).empty());
    EXPECT_TRUE(Bezier::CreatePath({0, 0, 0}, {1, 1, 1}, {}, {}, -3).empty());
}

}  // namespace
