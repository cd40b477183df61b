// Placement and sizing: pivots, pixel-perfect sizes, colour codes, panels' clip regions, and
// the helpers that build and destroy UI from code.
#include <cmath>

#include "UITest.h"
#include "engine/ui/UITools.h"
#include "engine/ui/UILabel.h"

using namespace engine;
using uitest::UIFixture;

namespace {

class Layout : public UIFixture {};

TEST_F(Layout, PivotPlacesTheRectangleAroundTheObject) {
    struct Case {
        UIWidget::Pivot pivot;
        float l, b;  // bottom-left corner of a 40 x 20 widget at the origin
    } cases[] = {
        {UIWidget::Pivot::TopLeft, 0, -20},    {UIWidget::Pivot::Top, -20, -20},
        {UIWidget::Pivot::TopRight, -40, -20}, {UIWidget::Pivot::Left, 0, -10},
        {UIWidget::Pivot::Center, -20, -10},   {UIWidget::Pivot::Right, -40, -10},
        {UIWidget::Pivot::BottomLeft, 0, 0},   {UIWidget::Pivot::Bottom, -20, 0},
        {UIWidget::Pivot::BottomRight, -40, 0},
    };
    GameObject* go = Child(root, "w", {10, 5, 0});
    auto* w = go->AddComponent<UIWidget>();
    w->SetDimensions(40, 20);
    for (const Case& c : cases) {
        w->setRawPivot(c.pivot);
        Vector3 corners[4];
        w->worldCorners(corners);
        int i = static_cast<int>(c.pivot);
        EXPECT_FLOAT_EQ(corners[0].x, 10 + c.l) << i;
        EXPECT_FLOAT_EQ(corners[0].y, 5 + c.b) << i;
        EXPECT_FLOAT_EQ(corners[2].x, 10 + c.l + 40) << i;
        EXPECT_FLOAT_EQ(corners[2].y, 5 + c.b + 20) << i;
    }
}

TEST_F(Layout, SetPivotKeepsTheRectangleOnScreen) {
    GameObject* go = Child(root, "w", {0, 0, 0});
    auto* w = go->AddComponent<UIWidget>();
    w->SetDimensions(40, 20);
    Vector3 before[4], after[4];
    w->worldCorners(before);
    w->setPivot(UIWidget::Pivot::TopLeft);
    w->worldCorners(after);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(go->transform()->localPosition(), Vector3(-20, 10, 0));
}

TEST_F(Layout, PixelPerfectTakesTheSourceSize) {
    auto tex = uitest::SolidTexture(64, 32, {255, 255, 255, 255});
    Ref<Atlas> atlas(new Atlas("common", tex,
                               {{"btn", 0, 0, 30, 12, 4, 4, 4, 4}, {"icon", 32, 0, 16, 16}}));
    GameObject* a = Child(root, "a", {10.4f, -3.6f, 0});
    auto* simple = a->AddComponent<UISprite>();
    simple->atlas = atlas;
    simple->spriteName = "icon";
    simple->MakePixelPerfect();
    EXPECT_EQ(simple->width(), 16);
    EXPECT_EQ(simple->height(), 16);
    EXPECT_EQ(a->transform()->localPosition(), Vector3(10, -4, 0)) << "snapped to whole units";

    auto* sliced = Child(root, "b")->AddComponent<UISprite>();
    sliced->atlas = atlas;
    sliced->spriteName = "btn";
    sliced->type = UISprite::Type::Sliced;
    sliced->SetDimensions(200, 50);
    sliced->MakePixelPerfect();
    EXPECT_EQ(sliced->width(), 200) << "sliced sprites keep their size";
    sliced->type = UISprite::Type::Simple;
    sliced->MakePixelPerfect();
    EXPECT_EQ(sliced->width(), 30);
    EXPECT_EQ(sliced->height(), 12);

    auto* missing = Child(root, "c")->AddComponent<UISprite>();
    missing->atlas = atlas;
    missing->spriteName = "nope";
    missing->SetDimensions(7, 9);
    missing->MakePixelPerfect();
    EXPECT_EQ(missing->width(), 7) << "an unknown sprite leaves the size alone";
    EXPECT_FALSE(missing->isValid());

    auto* texture = Child(root, "d")->AddComponent<UITexture>();
    texture->mainTexture = tex;
    texture->MakePixelPerfect();
    EXPECT_EQ(texture->width(), 64);
    EXPECT_EQ(texture->height(), 32);

    auto* label = Child(root, "e")->AddComponent<UILabel>();
    label->setText("Hi");
    label->setFontSize(20);
    label->SetDimensions(1, 1);
    label->MakePixelPerfect();
    EXPECT_GT(label->width(), 10);
    EXPECT_GE(label->height(), 20);
    EXPECT_LT(label->height(), 40);
}

TEST_F(Layout, ColourCodesSplitTheText) {
    const Color white = Color::white();
    const Color green{0, 1, 0, 1}, red{1, 0, 0, 1};
    struct Case {
        const char* in;
        std::vector<TextRun> want;
    } cases[] = {
        {"plain", {{"plain", white}}},
        {"[00ff00]ok[-] done", {{"ok", green}, {" done", white}}},
        {"a[ff0000]b[00ff00]c[-]d[-]e", {{"a", white}, {"b", red}, {"c", green}, {"d", red}, {"e", white}}},
        {"[-][-]x", {{"x", white}}},
        {"[ff000080]half", {{"half", Color(1, 0, 0, 128 / 255.0f)}}},
        {"[zz0000]bad", {{"[zz0000]bad", white}}},
        {"[00ff0]short", {{"[00ff0]short", white}}},
        {"[00ff00 unclosed", {{"[00ff00 unclosed", white}}},
        {"[b]bold[/b] [i]it[/i]", {{"bold it", white}}},
        {"[url=x]link", {{"[url=x]link", white}}},
        {"[00FF00]UPPER", {{"UPPER", green}}},
    };
    for (const Case& c : cases) {
        auto got = UILabel::ParseColorCodes(c.in, white);
        ASSERT_EQ(got.size(), c.want.size()) << c.in;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.want[i].text) << c.in;
            EXPECT_EQ(got[i].color, c.want[i].color) << c.in << " run " << i;
        }
    }
    auto off = UILabel::ParseColorCodes("[00ff00]x[-]", white, false);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].text, "[00ff00]x[-]") << "without encoding the codes are text";
    auto dim = UILabel::ParseColorCodes("[00ff00]x", Color(1, 1, 1, 0.5f));
    EXPECT_FLOAT_EQ(dim[0].color.a, 0.5f) << "codes keep the label's alpha";
    EXPECT_EQ(UILabel::StripSymbols("[ff0000]红[-]色"), "红色");
}

TEST_F(Layout, ClipOffsetMovesTheRegionAndReportsEachChange) {
    UIPanel* p = Panel("list", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    p->setBaseClipRegion({0, 0, 100, 300});
    int calls = 0;
    UIPanel* reported = nullptr;
    p->onClipMove = [&](UIPanel* who) {
        ++calls;
        reported = who;
    };
    p->setClipOffset({0, -50});
    p->setClipOffset({0, -50});
    EXPECT_EQ(calls, 1) << "no change, no report";
    EXPECT_EQ(reported, p);
    EXPECT_EQ(p->finalClipRegion(), Vector4(0, -50, 100, 300));
    EXPECT_EQ(p->GetViewSize(), Vector2(100, 300));
    p->clipping = UIPanel::Clipping::None;
    EXPECT_EQ(p->GetViewSize(), Vector2(kW, kH)) << "unclipped: the screen in UI units";
}

TEST_F(Layout, PanelOwnsTheWidgetsUpToTheNextPanel) {
    UIPanel* outer = Panel("outer", 1);
    outer->alpha = 0.5f;
    GameObject* mid = Child(outer->gameObject(), "mid");
    auto* w1 = mid->AddComponent<UIWidget>();
    UIPanel* inner = Panel("inner", 2, mid);
    inner->alpha = 0.5f;
    auto* w2 = Child(inner->gameObject(), "leaf")->AddComponent<UIWidget>();
    EXPECT_EQ(w1->panel(), outer);
    EXPECT_EQ(w2->panel(), inner);
    EXPECT_FLOAT_EQ(w2->finalAlpha(), 0.25f);
}

TEST_F(Layout, ToolsAddChildrenWidgetsAndDestroyDetachedFirst) {
    GameObject* parent = Child(root, "parent");
    parent->setLayer(5);
    Child(parent, "existing")->AddComponent<UIWidget>()->setDepth(7);
    GameObject* c = UITools::AddChild(parent);
    EXPECT_EQ(c->transform()->parent(), parent->transform());
    EXPECT_EQ(c->layer(), 5);
    auto* sprite = UITools::AddWidget<UISprite>(parent);
    EXPECT_EQ(sprite->depth(), 8) << "above the widgets already there";
    EXPECT_EQ(sprite->gameObject()->name(), "UISprite");
    EXPECT_EQ(UITools::AddWidget<UITexture>(parent, 3)->depth(), 3);

    Ref<GameObject> doomed(c);
    int before = parent->transform()->childCount();
    UITools::Destroy(c);
    EXPECT_EQ(parent->transform()->childCount(), before - 1) << "detached at once";
    EXPECT_TRUE(doomed) << "destroyed at the end of the frame";
    scene.ProcessDestroyQueue();
    EXPECT_FALSE(doomed);
    UITools::Destroy(nullptr);
}

}  // namespace
