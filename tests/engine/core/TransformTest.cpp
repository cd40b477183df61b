/*
 * Checks how transforms combine position, rotation and scale through their parents, how
 * reparenting treats the placement, and how objects are found by path. A Scene is created first in
 * each test that creates objects. Expected values are worked out by hand and compared with a small
 * tolerance, since the results are floats.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

using namespace engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TransformTest, WorldPlacementComposesParents) {
    Scene scene;
    auto root = GameObject::Create("root");
    auto child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    root->transform()->setLocalPosition({10, 0, 0});
    root->transform()->setLocalScale({2, 2, 2});
    root->transform()->setLocalEulerAngles({0, 0, 90});
    child->transform()->setLocalPosition({1, 0, 0});
    // The child's (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about z to (0, 2, 0),
    // then moved by the root's (10, 0, 0). Any other order would give a different point.
    ExpectNear(child->transform()->position(), {10, 2, 0});
    ExpectNear(child->transform()->InverseTransformPoint({10, 2, 0}), {0, 0, 0});
    ExpectNear(root->transform()->InverseTransformPoint({10, 2, 0}), {1, 0, 0});
}

TEST(TransformTest, SetParentKeepsOrResetsWorldPlacement) {
    Scene scene;
    auto parent = GameObject::Create("p");
    parent->transform()->setLocalPosition({5, 5, 0});
    parent->transform()->setLocalScale({2, 2, 1});
    auto a = GameObject::Create("a");
    a->transform()->setLocalPosition({1, 1, 0});
    a->transform()->SetParent(parent->transform(), true);
    ExpectNear(a->transform()->position(), {1, 1, 0});
    // The world position is kept, so the local one is recomputed: (1 - 5) / 2 = -2 on x and y. The
    // scale becomes 1 / 2 there to cancel the parent's.
    ExpectNear(a->transform()->localPosition(), {-2, -2, 0});
    ExpectNear(a->transform()->localScale(), {0.5f, 0.5f, 1});

    auto b = GameObject::Create("b");
    b->transform()->setLocalPosition({1, 1, 0});
    b->transform()->SetParent(parent->transform(), false);
    ExpectNear(b->transform()->localPosition(), {1, 1, 0});
    // The local values are kept instead, so the object moves: 5 + 2 * 1 = 7.
    ExpectNear(b->transform()->position(), {7, 7, 0});
}

TEST(TransformTest, FindByPathAndSiblingOrder) {
    Scene scene;
    auto root = GameObject::Create("UI_Root");
    auto layer = GameObject::Create("layerPop");
    auto item = GameObject::Create("btnOk");
    layer->transform()->SetParent(root->transform());
    item->transform()->SetParent(layer->transform());
    EXPECT_EQ(root->transform()->Find("layerPop/btnOk"), item->transform());
    EXPECT_EQ(root->transform()->Find("layerPop/missing"), nullptr);
    EXPECT_EQ(root->transform()->Find(""), root->transform());
    EXPECT_EQ(GameObject::Find("UI_Root/layerPop/btnOk"), item.get());
    EXPECT_EQ(GameObject::Find("/layerPop"), nullptr);  // not a root

    auto second = GameObject::Create("second");
    second->transform()->SetParent(root->transform());
    // layerPop was attached first and holds index 0.
    EXPECT_EQ(second->transform()->GetSiblingIndex(), 1);
    second->transform()->SetAsFirstSibling();
    EXPECT_EQ(root->transform()->GetChild(0), second->transform());
}

TEST(TransformTest, ParentCycleIsRefused) {
    Scene scene;
    auto a = GameObject::Create("a");
    auto b = GameObject::Create("b");
    b->transform()->SetParent(a->transform());
    // This would make a its own ancestor. The call is ignored without an exception, and the
    // existing link from b to a stays.
    a->transform()->SetParent(b->transform());
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_EQ(b->transform()->parent(), a->transform());
}

TEST(TransformTest, EulerRoundTrip) {
    for (Vector3 e : {Vector3{10, 20, 30}, Vector3{0, 90, 0}, Vector3{350, 45, 180}}) {
        Vector3 back = Quaternion::Euler(e).eulerAngles();
        Quaternion q1 = Quaternion::Euler(e), q2 = Quaternion::Euler(back);
        // Different angles can describe the same rotation, so the rotations are compared, not the
        // angles. A quaternion and its negative are also the same rotation, hence the absolute
        // value of the dot product.
        float dot = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
    }
}

}  // namespace
