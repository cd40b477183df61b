// Templates carry the toolkit's components: fields read from JSON, copies of live objects.
#include "UITest.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIScrollView.h"

using namespace engine;

namespace {

const char* kTemplate = R"({
  "name": "Panel",
  "components": [
    {"type": "UIPanel", "depth": 7, "clipping": "SoftClip", "baseClipRegion": [0, 10, 300, 400],
     "clipOffset": [0, -20]},
    {"type": "UIScrollView", "movement": "Vertical", "dragEffect": "Momentum"}
  ],
  "children": [
    {"name": "title", "transform": {"position": [0, 100, 0]},
     "components": [{"type": "UILabel", "text": "[00ff00]标题[-]", "fontSize": 30, "pivot": "TopLeft",
                     "width": 200, "height": 40, "color": [1, 0, 0, 0.5], "overflowMethod": "ResizeFreely"}]},
    {"name": "field", "components": [
       {"type": "UIInput", "label": "field/text", "characterLimit": 8},
       {"type": "BoxCollider", "size": [120, 30, 0]},
       {"type": "UISprite", "spriteName": "bg", "spriteType": "Sliced", "depth": 2}],
     "children": [{"name": "text", "components": [{"type": "UILabel", "text": "hint"}]}]}
  ]
})";

class Templates : public uitest::UIFixture {
protected:
    void SetUp() override {
        uitest::UIFixture::SetUp();
        ui::RegisterComponents(ComponentRegistry::Get());
    }
};

TEST_F(Templates, FieldsAreReadFromTheJson) {
    Ref<Prefab> prefab = Prefab::FromJson("panel", kTemplate);
    std::string error;
    Ref<GameObject> go = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(go) << error;
    auto* panel = go->GetComponent<UIPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->depth(), 7);
    EXPECT_TRUE(panel->hasClipping());
    EXPECT_EQ(panel->finalClipRegion(), Vector4(0, -10, 300, 400));
    EXPECT_EQ(go->GetComponent<UIScrollView>()->dragEffect, UIScrollView::DragEffect::Momentum);
    EXPECT_EQ(go->GetComponent<UIScrollView>()->panel(), panel) << "woken after the copy was complete";
    auto* title = go->transform()->Find("title")->gameObject()->GetComponent<UILabel>();
    EXPECT_EQ(title->text(), "[00ff00]标题[-]");
    EXPECT_EQ(title->fontSize(), 30);
    EXPECT_EQ(title->pivot(), UIWidget::Pivot::TopLeft);
    EXPECT_EQ(title->color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(title->overflowMethod, UILabel::Overflow::ResizeFreely);
    GameObject* field = go->transform()->Find("field")->gameObject();
    auto* input = field->GetComponent<UIInput>();
    EXPECT_EQ(input->label, field->transform()->Find("text")->gameObject()->GetComponent<UILabel>());
    EXPECT_EQ(input->characterLimit, 8);
    EXPECT_EQ(input->defaultText, "hint");
    EXPECT_EQ(field->GetComponent<BoxCollider>()->size, Vector3(120, 30, 0));
    auto* sprite = field->GetComponent<UISprite>();
    EXPECT_EQ(sprite->type, UISprite::Type::Sliced);
    EXPECT_EQ(sprite->depth(), 2);
    EXPECT_FALSE(sprite->isValid()) << "no atlas named: draws nothing";
    EXPECT_EQ(UICamera::Raycast(Px(0, 0)), field);
}

TEST_F(Templates, CopiesKeepFieldsAndPointIntoTheCopy) {
    Ref<Prefab> prefab = Prefab::FromJson("panel", kTemplate);
    Ref<GameObject> a = Instantiate(*prefab, root->transform());
    ASSERT_TRUE(a);
    a->transform()->Find("title")->gameObject()->GetComponent<UILabel>()->setText("changed");
    Ref<GameObject> b = Instantiate(*a, root->transform());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->transform()->Find("title")->gameObject()->GetComponent<UILabel>()->text(), "changed");
    EXPECT_EQ(b->GetComponent<UIPanel>()->clipOffset(), Vector2(0, -20));
    GameObject* field = b->transform()->Find("field")->gameObject();
    EXPECT_EQ(field->GetComponent<UIInput>()->label,
              field->transform()->Find("text")->gameObject()->GetComponent<UILabel>());
}

TEST_F(Templates, UnknownEnumValueIsAnErrorNamingTheField) {
    std::string bad = R"({"name": "x", "components": [{"type": "UISprite", "spriteType": "Tiled"}]})";
    std::string error;
    Ref<GameObject> go;
    try {
        Ref<Prefab> prefab = Prefab::FromJson("bad", bad);
        go = Instantiate(*prefab, root->transform(), &error);
    } catch (const AssetError& e) {
        error = e.what();
    }
    EXPECT_FALSE(go);
    EXPECT_NE(error.find("Tiled"), std::string::npos) << error;
}

// A copy that fails on a component's field is destroyed inside the awake batch that built it;
// the batch's end must not touch its components (the sanitizer pass sees any such touch).
TEST_F(Templates, ACopyFailingOnAFieldIsDestroyedWithoutWaking) {
    const char* cases[][2] = {
        // The packaged start-up panel with a label whose font size is not a number.
        {R"({"name":"P","components":[{"type":"UIPanel"}],"children":[{"name":"L","components":[{"type":"UILabel","fontSize":"x"}]}]})",
         "fontSize"},
        {R"({"name":"P","components":[{"type":"UIPanel"},{"type":"UIScrollView","movement":"Sideways"}]})",
         "Sideways"},
        {R"({"name":"P","children":[{"name":"A","components":[{"type":"UISprite"}]},{"name":"B","components":[{"type":"UISprite","atlas":"gone"}]}]})",
         "gone"},
    };
    for (auto& c : cases) {
        size_t before = scene.objectCount();
        int children = root->transform()->childCount();
        std::string error;
        Ref<GameObject> go;
        {
            Ref<Prefab> prefab = Prefab::FromJson("uiprogresspanel", c[0]);
            go = Instantiate(*prefab, root->transform(), &error);
        }
        EXPECT_FALSE(go) << c[0];
        EXPECT_NE(error.find(c[1]), std::string::npos) << error;
        scene.ProcessDestroyQueue();
        EXPECT_EQ(scene.objectCount(), before) << c[0];
        EXPECT_EQ(root->transform()->childCount(), children) << c[0];
    }
}

}  // namespace
