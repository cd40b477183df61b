// Lookups by path, copies under a parent, compressed strings from a message and the path tween.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "shell/net/NetMessage.h"
#include "shell/ui/SimpleButton.h"
#include "shell/ui/UIHelper.h"
#include "shell/ui/WidgetRegistry.h"
#include "shell/update/CompressionHelper.h"

using namespace engine;

namespace {

// Gives a test a scene of its own with one object, "Panel", as the starting point of the lookups;
// TearDown clears the scene.
class UIHelperTest : public ::testing::Test {
protected:
    Scene scene;
    Ref<GameObject> root;
    void SetUp() override {
        scene.MakeCurrent();
        ui::RegisterComponents(ComponentRegistry::Get());
        RegisterUIWidgetComponents(ComponentRegistry::Get());
        root = GameObject::Create("Panel");
    }
    void TearDown() override { scene.Clear(); }
    // Returns a plain pointer although the local Ref ends here: the child stays alive through its
    // place in the hierarchy, so it must not be used after the parent is destroyed.
    GameObject* Child(GameObject* parent, const char* name) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go.get();
    }
};

// Three outcomes are kept apart: a component that is there, nullptr when the path leads to an
// object without that component, and an exception when the path leads nowhere or the starting
// transform is null. Callers can therefore take nullptr to mean that the object itself exists.
TEST_F(UIHelperTest, LookupsByNameAndByPath) {
    UILabel* own = root->AddComponent<UILabel>();
    GameObject* frame = Child(root.get(), "Frame");
    GameObject* title = Child(frame, "Title");
    UILabel* deep = title->AddComponent<UILabel>();
    UISprite* icon = Child(frame, "Icon")->AddComponent<UISprite>();
    Transform* t = root->transform();

    EXPECT_EQ(UIHelper::GetLabel(t, ""), own);  // empty name: the object itself
    EXPECT_EQ(UIHelper::GetLabel(t, "Frame/Title"), deep);
    EXPECT_EQ(UIHelper::GetLabel(t, "Frame"), nullptr);  // found, but no label there
    EXPECT_EQ(UIHelper::GetSprite(t, "Frame/Icon"), icon);
    EXPECT_EQ(UIHelper::GetSpriteInGo(root.get(), "Frame/Icon"), icon);
    EXPECT_EQ(UIHelper::GetUIWidget(t, "Frame/Icon"), icon);  // a sprite is a widget
    // FindLabelInGo follows a path from the object, while GetLabelInGo looks on the object itself.
    EXPECT_EQ(UIHelper::FindLabelInGo(frame, "Title"), deep);
    EXPECT_EQ(UIHelper::GetLabelInGo(root.get()), own);
    EXPECT_EQ(UIHelper::GetTextureInTransform(t), nullptr);
    EXPECT_THROW(UIHelper::GetLabel(t, "Frame/Nothing"), std::invalid_argument);
    EXPECT_THROW(UIHelper::FindTextureInTransform(t, "Nothing"), std::invalid_argument);
    EXPECT_THROW(UIHelper::GetLabel(nullptr, ""), std::invalid_argument);
    // The Lua instance lookup answers none instead.
    EXPECT_FALSE(UIHelper::GetLuaTable(t, "Nothing").alive());
    EXPECT_FALSE(UIHelper::GetLuaTable(t, "Frame").alive());
}

// Adding twice gives back the first component, so a script may call this repeatedly without
// stacking scrollers on one object.
TEST_F(UIHelperTest, AddKeepsTheComponentThere) {
    UILuaScroller* s = UIHelper::AddLuaScroller(root->transform());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(UIHelper::AddLuaScroller(root->transform()), s);
    EXPECT_EQ(UIHelper::GetLuaScroller(root->transform(), ""), s);
}

// With a parent the copy's local position becomes zero and its local scale one, whatever the
// template had, so it lands on the parent's origin and takes on its scale of 2. Without a parent
// the template's own position, (7, 8, 9), is kept. A null template is refused in either case.
TEST_F(UIHelperTest, InstantiateUnderAParentResetsScaleAndPosition) {
    GameObject* parent = Child(root.get(), "Grid");
    parent->transform()->setLocalPosition({50, 60, 0});
    parent->transform()->setLocalScale({2, 2, 1});
    auto tmpl = GameObject::Create("Item");
    tmpl->transform()->setLocalPosition({7, 8, 9});
    tmpl->AddComponent<UILabel>()->setText("x");
    auto copy = UIHelper::Instantiate(tmpl.get(), parent->transform());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(copy->transform()->localScale(), Vector3(1, 1, 1));
    EXPECT_EQ(copy->GetComponent<UILabel>()->text(), "x");
    auto loose = UIHelper::Instantiate(tmpl.get(), nullptr);
    EXPECT_EQ(loose->transform()->parent(), nullptr);
    EXPECT_EQ(loose->transform()->localPosition(), Vector3(7, 8, 9));
    EXPECT_THROW(UIHelper::Instantiate(nullptr, nullptr), std::invalid_argument);
}

// Compressed data is arbitrary bytes, while a message string is UTF-8. Each byte is therefore
// written as the Latin-1 character of that value: 0x8B, for instance, travels as the two bytes C2
// 8B. UncompressString has to undo that mapping before it decompresses. The Chinese characters
// check that multi-byte text survives both steps.
TEST_F(UIHelperTest, UncompressStringReadsOneStringOfTheBody) {
    std::string text = "战报 report 123";
    std::vector<uint8_t> gz =
        CompressionHelper::Compress(std::vector<uint8_t>(text.begin(), text.end()));
    NetMessage msg;
    msg.WriteString(CompressionHelper::Latin1ToUtf8(gz));
    msg.WriteInt(77);
    // Writing left the position at the end of the body, so it goes back to the start before
    // reading.
    msg.memStream()->SetPosition(0);
    EXPECT_EQ(UIHelper::UncompressString(msg), text);
    EXPECT_EQ(msg.ReadInt(), 77);  // the read stopped after the string
}

// The path has two corners, up to (0, 100, 0) and then across to (100, 100, 0), and the target
// must end on the last one.
TEST_F(UIHelperTest, LocalPathTweenIsLinearFullThreeDimensional) {
    Transform* t = root->transform();
    std::vector<Vector3> path{{0, 100, 0}, {100, 100, 0}};
    PathTweener* tw = UIHelper::DOLocalPath(t, path, 1.0f, 7);
    ASSERT_NE(tw, nullptr);
    EXPECT_EQ(tw->pathType(), PathType::Linear);
    EXPECT_EQ(tw->pathMode(), PathMode::Full3D);
    EXPECT_EQ(tw->resolution(), 7);
    // 70 steps of 1/60 s make about 1.17 s, past the duration of 1 s, so the tween has finished
    // however the steps round.
    for (int i = 0; i < 70; ++i) TweenManager::Instance().Update(1.0f / 60, 1.0f / 60);
    EXPECT_NEAR(t->localPosition().x, 100, 1e-3);
    EXPECT_NEAR(t->localPosition().y, 100, 1e-3);
}

}  // namespace
