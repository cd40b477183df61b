// Templates carry the toolkit's components: fields read from JSON, copies of live objects.
#include "UITest.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/core/Log.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICenterOnChild.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIScrollBar.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UITable.h"
#include "engine/ui/UIToggle.h"
#include "engine/ui/UITweener.h"
#include "engine/ui/UIWrapContent.h"

using namespace engine;

namespace {

// Shared by the first two tests. Object references in it are paths from the template's root, not
// from the component that holds them: the UIInput on "field" names its label as "field/text", not
// "text".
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

// Adds the toolkit's component types to the plain scene fixture. Templates pick components by
// their "type" string, and a string the registry does not know is left out with an error, so
// without this step the widgets in the JSON would be missing from the result.
class Templates : public uitest::UIFixture {
protected:
    // The base goes first: it makes the scene current and builds root, which the tests below pass
    // to Instantiate as the parent.
    void SetUp() override {
        uitest::UIFixture::SetUp();
        ui::RegisterComponents(ComponentRegistry::Get());
    }
};

// Covers the kinds of value a field can hold: integers, enum names, vectors, a colour, markup text
// and a path to another object. A failed Instantiate gives an empty Ref and puts the reason in
// error, which the ASSERT prints before anything is dereferenced.
TEST_F(Templates, FieldsAreReadFromTheJson) {
    Ref<Prefab> prefab = Prefab::FromJson("panel", kTemplate);
    std::string error;
    Ref<GameObject> go = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(go) << error;
    auto* panel = go->GetComponent<UIPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->depth(), 7);
    EXPECT_TRUE(panel->hasClipping());
    // The region's centre is moved by clipOffset while its size stays: y is 10 + (-20) = -10, and
    // 300 x 400 is unchanged.
    EXPECT_EQ(panel->finalClipRegion(), Vector4(0, -10, 300, 400));
    EXPECT_EQ(go->GetComponent<UIScrollView>()->dragEffect, UIScrollView::DragEffect::Momentum);
    EXPECT_EQ(go->GetComponent<UIScrollView>()->panel(), panel)
        << "woken after the copy was complete";
    auto* title = go->transform()->Find("title")->gameObject()->GetComponent<UILabel>();
    // The colour tags are part of the stored text; text() hands back the markup as written, not
    // the visible characters.
    EXPECT_EQ(title->text(), "[00ff00]标题[-]");
    EXPECT_EQ(title->fontSize(), 30);
    EXPECT_EQ(title->pivot(), UIWidget::Pivot::TopLeft);
    // Exact comparison works here because 0.5 has an exact float form; the fields further down
    // with values such as 0.4 use EXPECT_FLOAT_EQ instead.
    EXPECT_EQ(title->color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(title->overflowMethod, UILabel::Overflow::ResizeFreely);
    GameObject* field = go->transform()->Find("field")->gameObject();
    auto* input = field->GetComponent<UIInput>();
    // The path in the JSON has to end up as a pointer to the label of this very instance, which is
    // looked up here by a second route, from the field's own transform.
    EXPECT_EQ(input->label,
              field->transform()->Find("text")->gameObject()->GetComponent<UILabel>());
    EXPECT_EQ(input->characterLimit, 8);
    // The JSON gives the input no defaultText. "hint" is the text of its label, so the reference
    // must already be resolved when the input picks it up.
    EXPECT_EQ(input->defaultText, "hint");
    EXPECT_EQ(field->GetComponent<BoxCollider>()->size, Vector3(120, 30, 0));
    auto* sprite = field->GetComponent<UISprite>();
    EXPECT_EQ(sprite->type, UISprite::Type::Sliced);
    EXPECT_EQ(sprite->depth(), 2);
    EXPECT_FALSE(sprite->isValid()) << "no atlas named: draws nothing";
    // Px(0, 0) is the screen centre, pixel (100, 100). The field has no transform in the JSON and
    // so sits at the origin, where its 120 x 30 collider covers that point, and the clip region, y
    // from -210 to 190, contains it too. The hit is the object with the collider, not its child
    // label.
    EXPECT_EQ(UICamera::Raycast(Px(0, 0)), field);
}

// Copies a live object instead of a prefab. Both instances stay under root with the same child
// names, so a reference left pointing at the source would still look plausible; the checks
// therefore compare against objects found inside the copy.
TEST_F(Templates, CopiesKeepFieldsAndPointIntoTheCopy) {
    Ref<Prefab> prefab = Prefab::FromJson("panel", kTemplate);
    Ref<GameObject> a = Instantiate(*prefab, root->transform());
    ASSERT_TRUE(a);
    // Changed after the template was read, so the copy can show "changed" only if it is taken from
    // the live object; going back to the JSON would bring the old title.
    a->transform()->Find("title")->gameObject()->GetComponent<UILabel>()->setText("changed");
    Ref<GameObject> b = Instantiate(*a, root->transform());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->transform()->Find("title")->gameObject()->GetComponent<UILabel>()->text(),
              "changed");
    // This value was not touched after loading: it has to survive two steps, from JSON to the
    // first object and from there to the copy.
    EXPECT_EQ(b->GetComponent<UIPanel>()->clipOffset(), Vector2(0, -20));
    GameObject* field = b->transform()->Find("field")->gameObject();
    // a has a label at the same path. The copy's input must hold b's label, or editing one
    // instance would write into the other.
    EXPECT_EQ(field->GetComponent<UIInput>()->label,
              field->transform()->Find("text")->gameObject()->GetComponent<UILabel>());
}

// A bad field or an unknown component is one error naming the template, the object, the
// component and the field; the rest of the template loads.
TEST_F(Templates, BadFieldsAreLoggedAndTheRestLoads) {
    // Three faults sit among good entries: an enum name the sprite lacks, a string where an
    // integer belongs, and an unregistered type. The collider after them and the child object show
    // that loading goes on past each fault.
    std::string bad = R"({"name": "x", "components": [
        {"type": "UISprite", "spriteType": "Tiled", "depth": 3},
        {"type": "UILabel", "fontSize": "x"},
        {"type": "NoSuchWidget"},
        {"type": "BoxCollider", "size": [10, 20, 0]}],
      "children": [{"name": "kid", "components": [{"type": "UITexture", "width": 42}]}]})";
    std::vector<std::string> errors;
    // Keeps error lines only, so other log output cannot upset the count. The text arrives as a
    // view and is copied into a string, because it is read after the call that logged it has
    // returned.
    Log::SetCapture([&](LogLevel level, std::string_view t) {
        if (level == LogLevel::Error) errors.emplace_back(t);
    });
    std::string error;
    Ref<Prefab> prefab = Prefab::FromJson("bad", bad);
    Ref<GameObject> go = Instantiate(*prefab, root->transform(), &error);
    // The callback refers to the local errors vector, so it is removed before the first ASSERT,
    // which would leave the function and end that vector's life.
    Log::SetCapture(nullptr);
    ASSERT_TRUE(go) << error;
    // An ASSERT and not an EXPECT: the lines below index the first three entries.
    ASSERT_EQ(errors.size(), 3u);
    // The unknown type is third in the JSON but expected first in the log: it must be reported
    // ahead of the field errors, which then follow in component order.
    EXPECT_NE(errors[0].find("bad: root: unknown component type \"NoSuchWidget\", left out"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("bad: root UISprite: spriteType: unknown value \"Tiled\""),
              std::string::npos)
        << errors[1];
    EXPECT_NE(errors[2].find("bad: root UILabel: \"fontSize\" is not an integer"),
              std::string::npos)
        << errors[2];
    EXPECT_NE(go->GetComponent<UISprite>(), nullptr) << "the component stays";
    EXPECT_NE(go->GetComponent<UILabel>(), nullptr);
    EXPECT_EQ(go->GetComponent<BoxCollider>()->size, Vector3(10, 20, 0)) << "later components load";
    EXPECT_EQ(go->transform()->Find("kid")->gameObject()->GetComponent<UITexture>()->width(), 42)
        << "and children";
}

// A template label of 2 MB of text at font size 100,000: it draws its first characters into a
// bitmap within the text limits, saying once for each what it left out, whatever its overflow.
TEST_F(Templates, HugeLabelsDrawWhatFitsAndSaySoOnce) {
    // The piece is 29 bytes long, so the loop stops after 72,316 rounds at 2,097,164 bytes, just
    // over 2 MiB. The colour tags make the renderer deal with markup as well as plain characters.
    std::string text;
    while (text.size() < (2u << 20)) text += "hello world [00ff00]green[-] ";
    std::vector<std::string> warnings;
    Log::SetCapture([&](LogLevel level, std::string_view t) {
        if (level == LogLevel::Warning) warnings.emplace_back(t);
    });
    const TextLimits& lim = TextRenderer::limits();
    // Each overflow mode gets a new template and a new label, so a warning given for one mode
    // cannot silence the next.
    for (const char* overflow : {"ShrinkContent", "ResizeFreely", "ResizeHeight", "ClampContent"}) {
        // The text is pasted into the JSON without escaping, which works because it holds no
        // quotes, backslashes or control characters.
        std::string json =
            std::string(R"({"name": "notice", "components": [{"type": "UILabel", )") +
            R"("fontSize": 100000, "width": 600, "height": 200, "overflowMethod": ")" + overflow +
            R"(", "text": ")" + text + R"("}]})";
        Ref<Prefab> prefab = Prefab::FromJson("notice", json);
        std::string error;
        // Cleared after parsing and before the copy is made, so the count of two below covers
        // building and drawing this one label.
        warnings.clear();
        Ref<GameObject> go = Instantiate(*prefab, root->transform(), &error);
        ASSERT_TRUE(go) << error;
        auto* label = go->GetComponent<UILabel>();
        std::vector<UIQuad> quads;
        ImageView image;
        // The second round stands for the next frame: drawing the same text again must succeed and
        // add no further warning.
        for (int frame = 0; frame < 2; ++frame) {
            quads.clear();
            ASSERT_TRUE(label->Fill(quads, image, 1.5f)) << overflow;
        }
        EXPECT_LE(image.width, lim.maxSide) << overflow;
        EXPECT_LE(image.height, lim.maxSide) << overflow;
        // Widened before the multiplication, so the product is not worked out in int.
        EXPECT_LE(static_cast<long>(image.width) * image.height, lim.maxPixels) << overflow;
        EXPECT_EQ(label->text().size(), text.size()) << "the text itself is kept";
        // Two in all after two draws, one for the characters left out and one for the bitmap cut
        // down. The lines below index both, hence the ASSERT.
        ASSERT_EQ(warnings.size(), 2u) << overflow;
        // The message gives the object's path from the scene root. "(Clone)" is the ending
        // Instantiate puts on the name, so the path leads to the instance and not to the template.
        EXPECT_NE(warnings[0].find("UILabel on UI_Root/notice(Clone): text of"), std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find("first 20000 characters"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[1].find("text block cut to"), std::string::npos) << warnings[1];
        label->setText(text + "!");  // a new text, drawn again: nothing more is said
        quads.clear();
        label->Fill(quads, image, 1.5f);
        EXPECT_EQ(warnings.size(), 2u) << overflow;
    }
    Log::SetCapture(nullptr);
}

// Every widget of the toolkit from a template: its fields from the JSON, and the same after a
// copy of the live object, with references pointing into the copy.
TEST_F(Templates, WidgetsKeepTheirFieldsThroughTemplatesAndCopies) {
    // The references aim at different things: tweenTarget at an object, thumb at a transform,
    // activeSprite and foregroundWidget at widgets. Some values are out of line on purpose, such
    // as the face's fillAmount of 2 and the slider's 0.9 with three steps, to show that they are
    // corrected on loading.
    const char* json = R"({
      "name": "Screen",
      "components": [{"type": "UIPanel", "clipping": "SoftClip", "clipSoftness": [3, 5]},
                     {"type": "UIScrollView"}],
      "children": [
        {"name": "ok", "components": [
          {"type": "UITexture", "textureType": "Filled", "fillDirection": "Radial180", "fillAmount": 0.4,
           "invert": true, "border": [1, 2, 3, 4]},
          {"type": "UIButton", "tweenTarget": "ok/face", "pressScale": 0.95, "hover": [0, 1, 0, 1],
           "pressedSprite": "down", "isEnabled": false},
          {"type": "UIToggle", "group": 3, "optionCanBeNone": true, "startsActive": true,
           "activeSprite": "ok/face"},
          {"type": "TweenScale", "from": [1, 1, 1], "to": [2, 2, 2], "duration": 0.25, "style": "PingPong",
           "method": "EaseOut", "playOn": "Press"},
          {"type": "TweenColor", "to": [1, 0, 0, 1]},
          {"type": "UIAnchor", "left": [0, 10], "right": [1, -10], "updateAnchors": "OnStart"}],
         "children": [{"name": "face", "components": [{"type": "UISprite", "spriteType": "Filled",
                                                       "fillDirection": "Vertical", "fillAmount": 2}]}]},
        {"name": "bar", "components": [
          {"type": "UIWidget", "width": 200},
          {"type": "UISlider", "foregroundWidget": "bar/fill", "thumb": "bar/thumb",
           "fillDirection": "RightToLeft", "numberOfSteps": 3, "value": 0.9}],
         "children": [{"name": "fill", "components": [{"type": "UIWidget", "width": 200}]},
                      {"name": "thumb"}]},
        {"name": "sb", "components": [
          {"type": "UIScrollBar", "foregroundWidget": "sb/thumb", "scrollView": "", "barSize": 0.3}],
         "children": [{"name": "thumb", "components": [{"type": "UIWidget"}]}]},
        {"name": "grid", "components": [
          {"type": "UIGrid", "arrangement": "Vertical", "cellWidth": 40, "cellHeight": 30, "maxPerLine": 4,
           "sorting": "Alphabetic"},
          {"type": "UIWrapContent", "itemSize": 30, "minIndex": 0, "maxIndex": 99, "cullContent": false},
          {"type": "UICenterOnChild", "springStrength": 12}]},
        {"name": "table", "components": [
          {"type": "UITable", "columns": 2, "direction": "Up", "padding": [4, 6]}]}
      ]
    })";
    Ref<Prefab> prefab = Prefab::FromJson("screen", json);
    std::string error;
    Ref<GameObject> made = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(made) << error;
    // Copied while the first object is alive and already awake, so the copy must carry the fields
    // over without anything that waking changed getting in the way.
    Ref<GameObject> copy = Instantiate(*made, root->transform(), &error);
    ASSERT_TRUE(copy) << error;
    // One set of checks serves both objects; the trace line says which of them a failure belongs
    // to.
    for (GameObject* go : {made.get(), copy.get()}) {
        SCOPED_TRACE(go == made.get() ? "from the template" : "copied");
        // Paths start at the object under test. In the second round the expected pointers
        // therefore lie inside the copy, and a reference still aimed at the first object fails.
        auto find = [&](const char* path) { return go->transform()->Find(path)->gameObject(); };
        EXPECT_EQ(go->GetComponent<UIPanel>()->clipSoftness, Vector2(3, 5));
        GameObject* ok = find("ok");
        auto* tex = ok->GetComponent<UITexture>();
        EXPECT_EQ(tex->type, UITexture::Type::Filled);
        EXPECT_EQ(tex->fillDirection, UIFillDirection::Radial180);
        EXPECT_FLOAT_EQ(tex->fillAmount, 0.4f);
        EXPECT_TRUE(tex->invert);
        EXPECT_EQ(tex->border, Vector4(1, 2, 3, 4));
        auto* button = ok->GetComponent<UIButton>();
        EXPECT_EQ(button->tweenTarget.get(), find("ok/face"));
        EXPECT_FLOAT_EQ(button->pressScale, 0.95f);
        EXPECT_EQ(button->hover, Color(0, 1, 0, 1));
        EXPECT_EQ(button->pressedSprite, "down");
        EXPECT_FALSE(button->isEnabled());
        auto* toggle = ok->GetComponent<UIToggle>();
        EXPECT_EQ(toggle->group, 3);
        EXPECT_TRUE(toggle->optionCanBeNone);
        EXPECT_TRUE(toggle->startsActive);
        // The face carries a UISprite; asking for UIWidget finds it through its base class, which
        // is the type the toggle's reference holds.
        EXPECT_EQ(toggle->activeSprite.get(), find("ok/face")->GetComponent<UIWidget>());
        auto* scale = ok->GetComponent<TweenScale>();
        EXPECT_EQ(scale->to, Vector3(2, 2, 2));
        EXPECT_EQ(scale->style, UITweener::Style::PingPong);
        EXPECT_EQ(scale->method, UITweener::Method::EaseOut);
        EXPECT_EQ(scale->playOn, UITweener::Trigger::Press);
        EXPECT_EQ(ok->GetComponent<TweenColor>()->to, Color(1, 0, 0, 1));
        auto* anchor = ok->GetComponent<UIAnchor>();
        // The JSON names only left and right. A side it leaves out must stay disabled, which top
        // stands for here.
        EXPECT_TRUE(anchor->left.enabled && anchor->right.enabled && !anchor->top.enabled);
        // The second number of a side is its absolute offset: [1, -10] gives -10.
        EXPECT_FLOAT_EQ(anchor->right.absolute, -10);
        EXPECT_EQ(anchor->updateAnchors, UIAnchor::Update::OnStart);
        auto* face = find("ok/face")->GetComponent<UISprite>();
        EXPECT_EQ(face->type, UISprite::Type::Filled);
        EXPECT_FLOAT_EQ(face->fillAmount, 1) << "clamped";
        auto* slider = find("bar")->GetComponent<UISlider>();
        EXPECT_EQ(slider->foregroundWidget.get(), find("bar/fill")->GetComponent<UIWidget>());
        EXPECT_EQ(slider->thumb.get(), find("bar/thumb")->transform());
        EXPECT_EQ(slider->fillDirection, UIProgressBar::FillDirection::RightToLeft);
        // Three steps put the stops at 0, 0.5 and 1, and 0.9 lies nearest to the last.
        EXPECT_FLOAT_EQ(slider->value(), 1) << "three stops: 0.9 snaps to 1";
        auto* sb = find("sb")->GetComponent<UIScrollBar>();
        EXPECT_EQ(sb->scrollView.get(), go->GetComponent<UIScrollView>()) << "\"\" names the root";
        EXPECT_FLOAT_EQ(sb->barSize(), 0.3f);
        auto* grid = find("grid")->GetComponent<UIGrid>();
        EXPECT_EQ(grid->arrangement, UIGrid::Arrangement::Vertical);
        EXPECT_EQ(grid->maxPerLine, 4);
        EXPECT_FLOAT_EQ(grid->cellHeight, 30);
        EXPECT_EQ(grid->sorting, UIGrid::Sorting::Alphabetic);
        auto* wrap = find("grid")->GetComponent<UIWrapContent>();
        EXPECT_EQ(wrap->itemSize, 30);
        EXPECT_EQ(wrap->maxIndex, 99);
        EXPECT_FALSE(wrap->cullContent);
        EXPECT_FLOAT_EQ(find("grid")->GetComponent<UICenterOnChild>()->springStrength, 12);
        auto* table = find("table")->GetComponent<UITable>();
        EXPECT_EQ(table->columns, 2);
        EXPECT_EQ(table->direction, UITable::Direction::Up);
        EXPECT_EQ(table->padding, Vector2(4, 6));
    }
    // Both toggles start on in one group: the copy, woken last, is the one that stays on.
    EXPECT_EQ(UIToggle::GetActiveToggle(3),
              copy->transform()->Find("ok")->gameObject()->GetComponent<UIToggle>());
}

// A copy that fails on a component's field is destroyed inside the awake batch that built it;
// the batch's end must not touch its components (the sanitizer pass sees any such touch).
TEST_F(Templates, ACopyFailingOnAFieldIsDestroyedWithoutWaking) {
    // Each pair holds a template and the name its error must mention. The failures come at
    // different depths: on the second component of a child whose label is already built, on an
    // object path that leads nowhere, and on a second child after its sibling was completed.
    const char* cases[][2] = {
        // The start-up panel's shape with a field that fails the copy: an asset or an object
        // that is not there (a value of the wrong type is an error line and the copy goes on).
        {R"({"name":"P","components":[{"type":"UIPanel"}],"children":[{"name":"L","components":[{"type":"UILabel"},{"type":"UISprite","atlas":"lost"}]}]})",
         "lost"},
        {R"({"name":"P","components":[{"type":"UIPanel"}],"children":[{"name":"F","components":[{"type":"UIInput","label":"F/none"}]}]})",
         "F/none"},
        {R"({"name":"P","children":[{"name":"A","components":[{"type":"UISprite"}]},{"name":"B","components":[{"type":"UISprite","atlas":"gone"}]}]})",
         "gone"},
    };
    for (auto& c : cases) {
        // Both counts are taken anew for each case, so the comparison below covers this one failed
        // copy.
        size_t before = scene.objectCount();
        int children = root->transform()->childCount();
        std::string error;
        // Declared outside the inner block so that the result outlives the prefab, which is
        // released before the checks run.
        Ref<GameObject> go;
        {
            Ref<Prefab> prefab = Prefab::FromJson("uiprogresspanel", c[0]);
            go = Instantiate(*prefab, root->transform(), &error);
        }
        EXPECT_FALSE(go) << c[0];
        EXPECT_NE(error.find(c[1]), std::string::npos) << error;
        // Destroyed objects may wait in the queue, so it is emptied before counting; otherwise the
        // half-built copy could still be included in objectCount.
        scene.ProcessDestroyQueue();
        EXPECT_EQ(scene.objectCount(), before) << c[0];
        // The unfinished copy must also be gone from its parent, not just from the scene's count.
        EXPECT_EQ(root->transform()->childCount(), children) << c[0];
    }
}

}  // namespace
