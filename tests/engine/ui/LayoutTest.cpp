// Placement and sizing: pivots, pixel-perfect sizes, colour codes, panels' clip regions, and
// the helpers that build and destroy UI from code.
#include <cmath>
#include <string>
#include <vector>

#include "UITest.h"
#include "engine/core/Log.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UITable.h"
#include "engine/ui/UITools.h"

using namespace engine;
using uitest::UIFixture;

namespace {

// Builds small widget trees from code, calls the layout step by hand and reads back corners,
// sizes, positions and text runs, so no test here draws a picture. The usual path is Child to make
// an object, AddComponent to put a widget or layout component on it, plain field writes, and then
// MakePixelPerfect, Reposition or UpdateAnchors to apply them. Field writes come before that call
// because the checks follow it directly. Screen size and the log capture are global state, so a
// test that changes them puts them back itself.
class Layout : public UIFixture {};

// Each case gives the offset from the object to the bottom-left corner. With TopRight the offset
// is (-40, -20), so an object at (10, 5) has its rectangle from (-30, -15) to (10, 5), which puts
// the object on the top-right corner.
TEST_F(Layout, PivotPlacesTheRectangleAroundTheObject) {
    struct Case {
        UIWidget::Pivot pivot;
        float l, b;  // bottom-left corner of a 40 x 20 widget at the origin
    } cases[] = {
        {UIWidget::Pivot::TopLeft, 0, -20},     {UIWidget::Pivot::Top, -20, -20},
        {UIWidget::Pivot::TopRight, -40, -20},  {UIWidget::Pivot::Left, 0, -10},
        {UIWidget::Pivot::Center, -20, -10},    {UIWidget::Pivot::Right, -40, -10},
        {UIWidget::Pivot::BottomLeft, 0, 0},    {UIWidget::Pivot::Bottom, -20, 0},
        {UIWidget::Pivot::BottomRight, -40, 0},
    };
    // The object is off the origin in both axes, so corners computed without its position would
    // fail in each case.
    GameObject* go = Child(root, "w", {10, 5, 0});
    auto* w = go->AddComponent<UIWidget>();
    w->SetDimensions(40, 20);
    for (const Case& c : cases) {
        // The raw setter changes the pivot and leaves the object where it is, so the rectangle
        // moves around it. The loop depends on that: one widget serves all the cases and must
        // still be at (10, 5) for the next one.
        w->setRawPivot(c.pivot);
        Vector3 corners[4];
        w->worldCorners(corners);
        int i = static_cast<int>(c.pivot);
        // Corner 0 is the bottom-left and corner 2 the top-right, so these two fix the whole
        // rectangle.
        EXPECT_FLOAT_EQ(corners[0].x, 10 + c.l) << i;
        EXPECT_FLOAT_EQ(corners[0].y, 5 + c.b) << i;
        EXPECT_FLOAT_EQ(corners[2].x, 10 + c.l + 40) << i;
        EXPECT_FLOAT_EQ(corners[2].y, 5 + c.b + 20) << i;
    }
}

// The counterpart of setRawPivot: here the object moves and the rectangle stays. The new widget is
// centred on the origin, so its top-left corner is at (-20, 10), and that is where the object must
// end up.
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
    // The atlas entries give a name, then x, y, width and height, then optional borders. Both
    // sprites are smaller than the 64 x 32 texture, so taking the texture's size by mistake would
    // show.
    Ref<Atlas> atlas(
        new Atlas("common", tex, {{"btn", 0, 0, 30, 12, 4, 4, 4, 4}, {"icon", 32, 0, 16, 16}}));
    // Both coordinates are fractional and one is negative: 10.4 becomes 10 and -3.6 becomes -4,
    // where cutting towards zero would give -3.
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
    // A sliced sprite is meant to be stretched, so its own 30 x 12 must not replace this size. The
    // same widget takes 30 x 12 below once its type is Simple.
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
    // 7 x 9 is the size of no sprite here, so the width check can tell an untouched size from one
    // taken from the atlas.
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
    // The size starts at 1 x 1 so that the result has to come from the text. The bounds below are
    // loose because glyph widths depend on the font; a height from 20 to under 40 means one line
    // at font size 20.
    label->SetDimensions(1, 1);
    label->MakePixelPerfect();
    EXPECT_GT(label->width(), 10);
    EXPECT_GE(label->height(), 20);
    EXPECT_LT(label->height(), 40);
}

TEST_F(Layout, ColourCodesSplitTheText) {
    const Color white = Color::white();
    const Color green{0, 1, 0, 1}, red{1, 0, 0, 1};
    // One input and the runs it must split into. Runs listed without a style expect the default
    // style of TextRun.
    struct Case {
        const char* in;
        std::vector<TextRun> want;
    } cases[] = {
        {"plain", {{"plain", white}}},
        {"[00ff00]ok[-] done", {{"ok", green}, {" done", white}}},
        {"a[ff0000]b[00ff00]c[-]d[-]e",
         {{"a", white}, {"b", red}, {"c", green}, {"d", red}, {"e", white}}},
        {"[-][-]x", {{"x", white}}},
        {"[ff000080]half", {{"half", Color(1, 0, 0, 128 / 255.0f)}}},
        {"[zz0000]bad", {{"[zz0000]bad", white}}},
        {"[00ff0]short", {{"[00ff0]short", white}}},
        {"[00ff00 unclosed", {{"[00ff00 unclosed", white}}},
        {"[b]bold[/b] [i]it[/i]",
         {{"bold", white, kTextBold}, {" ", white}, {"it", white, kTextItalic}}},
        {"[b][u]x[/b]y[/u][s]z",
         {{"x", white, kTextBold | kTextUnderline},
          {"y", white, kTextUnderline},
          {"z", white, kTextStrike}}},
        {"[sub]2[/sub]", {{"2", white}}},
        {"[url=x]link", {{"[url=x]link", white}}},
        {"[00FF00]UPPER", {{"UPPER", green}}},
    };
    // Colours nest like a stack: in the third case [-] after "c" returns to red, and the next one
    // returns to white. A [-] with nothing to return to is dropped, and no empty run is produced
    // for it. Codes with a bad digit, five digits or no closing bracket stay in the text as
    // written. Styles are separate bits, so [/b] ends bold and leaves underline on "y".
    for (const Case& c : cases) {
        auto got = UILabel::ParseColorCodes(c.in, white);
        // Has to stop the test on a mismatch, since the loop indexes both lists by the length of
        // the first.
        ASSERT_EQ(got.size(), c.want.size()) << c.in;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.want[i].text) << c.in;
            EXPECT_EQ(got[i].color, c.want[i].color) << c.in << " run " << i;
            EXPECT_EQ(got[i].style, c.want[i].style) << c.in << " run " << i;
        }
    }
    auto off = UILabel::ParseColorCodes("[00ff00]x[-]", white, false);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].text, "[00ff00]x[-]") << "without encoding the codes are text";
    // A six-digit code gives no alpha, so the run takes it from the base colour, here 0.5. The
    // eight-digit case above brings its own: 80 in hex is 128, hence 128 / 255.
    auto dim = UILabel::ParseColorCodes("[00ff00]x", Color(1, 1, 1, 0.5f));
    EXPECT_FLOAT_EQ(dim[0].color.a, 0.5f) << "codes keep the label's alpha";
    // The kept characters take several bytes each in UTF-8, so this also checks that removing
    // codes does not cut into them.
    EXPECT_EQ(UILabel::StripSymbols("[ff0000]红[-]色"), "红色");
}

// The final region is the base region with the offset added to its first two values: (0, 0, 100,
// 300) with (0, -50) gives (0, -50, 100, 300). The size is not affected by the offset.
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
    // The same offset again: the setter has to compare with the current value before it reports.
    p->setClipOffset({0, -50});
    EXPECT_EQ(calls, 1) << "no change, no report";
    EXPECT_EQ(reported, p);
    EXPECT_EQ(p->finalClipRegion(), Vector4(0, -50, 100, 300));
    EXPECT_EQ(p->GetViewSize(), Vector2(100, 300));
    // The base region is still set, but without clipping it no longer decides the view size.
    p->clipping = UIPanel::Clipping::None;
    EXPECT_EQ(p->GetViewSize(), Vector2(kW, kH)) << "unclipped: the screen in UI units";
}

// The handler is called in place: one that replaces or clears itself, or moves the panel again
// from inside its call, must keep running on its own state until it returns.
TEST_F(Layout, ClipMoveHandlerMayReplaceOrClearItselfDuringItsCall) {
    UIPanel* p = Panel("list", 1);
    std::vector<std::string> seen;
    // Captures too large for std::function's inline buffer: each handler lives on the heap, so
    // a handler destroyed during its own call would read freed memory here.
    std::string first(64, 'a'), second(64, 'b'), third(64, 'c');
    // From here the calls nest. The move to -10 runs this handler, which installs the second one,
    // records "first" and moves to -20. The second clears the handler, records "second", moves to
    // -30 unreported and records "third". Control then returns here for the last "first".
    p->onClipMove = [&seen, p, first, second, third](UIPanel*) {
        p->onClipMove = [&seen, p, second, third](UIPanel*) {
            p->onClipMove = nullptr;
            seen.push_back(second);
            // A nested move while no handler is set reports nothing.
            p->setClipOffset({0, -30});
            seen.push_back(third);
        };
        // Read after the assignment above has replaced the handler that owns this string, so the
        // running closure must still be alive. The same holds for the reads in the inner handler.
        seen.push_back(first);
        // Moving again from inside the call reaches the new handler.
        p->setClipOffset({0, -20});
        seen.push_back(first);
    };
    p->setClipOffset({0, -10});
    EXPECT_EQ(seen, (std::vector<std::string>{first, second, third, first}));
    EXPECT_FALSE(p->onClipMove) << "the handler cleared itself";
    // The innermost move came last, and the outer setter calls must not write their own offsets
    // back when they return.
    EXPECT_EQ(p->clipOffset(), Vector2(0, -30));
    p->setClipOffset({0, -40});
    EXPECT_EQ(seen.size(), 4u);

    // A named functor, because target has to be asked for by type. The pointer lets a stored copy
    // count into the test's own variable.
    struct Counter {
        int* calls;
        void operator()(UIPanel*) const { ++*calls; }
    };
    int calls = 0;
    p->onClipMove = Counter{&calls};
    ASSERT_TRUE(p->onClipMove.target<Counter>());
    // Finding the functor by its own type shows that the handler holds it directly and not inside
    // some wrapper.
    EXPECT_EQ(p->onClipMove.target<Counter>()->calls, &calls);
    p->setClipOffset({0, -50});
    EXPECT_EQ(calls, 1);
    p->onClipMove = UIPanel::OnClippingMoved();
    EXPECT_FALSE(p->onClipMove) << "an empty function clears the handler";
    EXPECT_FALSE(p->onClipMove.target<Counter>());
}

// A widget belongs to the nearest panel above it: w1 sits on "mid" below the outer panel, while
// the inner panel, itself a child of "mid", takes over for "leaf". Alpha still multiplies through
// both panels: 0.5 x 0.5 = 0.25.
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
    // The depth of 7 sits on a child and not on the parent, so the new depth of 8 has to come from
    // a search of the children.
    Child(parent, "existing")->AddComponent<UIWidget>()->setDepth(7);
    GameObject* c = UITools::AddChild(parent);
    EXPECT_EQ(c->transform()->parent(), parent->transform());
    EXPECT_EQ(c->layer(), 5);
    auto* sprite = UITools::AddWidget<UISprite>(parent);
    EXPECT_EQ(sprite->depth(), 8) << "above the widgets already there";
    EXPECT_EQ(sprite->gameObject()->name(), "UISprite");
    // A depth passed in is used as it is, even though it lies below the widgets already there.
    EXPECT_EQ(UITools::AddWidget<UITexture>(parent, 3)->depth(), 3);

    // This Ref does not keep the object alive. It tests false once the object is destroyed, which
    // lets the checks tell detached from destroyed.
    Ref<GameObject> doomed(c);
    int before = parent->transform()->childCount();
    UITools::Destroy(c);
    EXPECT_EQ(parent->transform()->childCount(), before - 1) << "detached at once";
    EXPECT_TRUE(doomed) << "destroyed at the end of the frame";
    scene.ProcessDestroyQueue();
    EXPECT_FALSE(doomed);
    // Null is accepted; the call only has to return.
    UITools::Destroy(nullptr);
}

}  // namespace

// Setting the text is enough to resize the label, with no frame or layout call in between. Width
// and height are whole numbers, so the printed size is rounded up; rounding down would leave less
// room than the text needs.
TEST_F(Layout, ResizingLabelsReportThePrintedSizeAtOnce) {
    auto* label = Child(root, "l")->AddComponent<UILabel>();
    label->setFontSize(20);
    label->setOverflowMethod(UILabel::Overflow::ResizeFreely);
    label->setText("A longer line of text");
    Vector2 printed = label->printedSize();
    EXPECT_GT(printed.x, 100) << "wider than the 100 a new widget has";
    EXPECT_EQ(label->width(), static_cast<int>(std::ceil(printed.x)));
    EXPECT_EQ(label->height(), static_cast<int>(std::ceil(printed.y)));
    label->setText("Hi");
    EXPECT_LT(label->width(), 40) << "shrinks with its text";

    auto* tall = Child(root, "t")->AddComponent<UILabel>();
    tall->SetDimensions(60, 10);
    tall->setText("one two three four five six");
    // The mode is set after the text, so the height must become right without another text change.
    // It starts at 10, and passing 40 takes more than two lines of text.
    tall->setOverflowMethod(UILabel::Overflow::ResizeHeight);
    EXPECT_EQ(tall->width(), 60) << "keeps its width";
    EXPECT_GT(tall->height(), 40) << "wrapped lines";
}

// Cells are 100 x 50 with two to a line, and rows go down. Horizontal fills a row first, so c2
// starts the second row at (0, -50); vertical fills a column first, so c2 starts the second column
// at (100, 0). By name the order is a, c0, c1, c2, which puts c0 at (100, 0).
TEST_F(Layout, GridPlacesChildrenInCells) {
    struct Case {
        UIGrid::Arrangement arrangement;
        UIGrid::Sorting sorting;
        std::vector<Vector2> want;  // children c0..c4 in creation order (c3 hidden)
    } cases[] = {
        {UIGrid::Arrangement::Horizontal,
         UIGrid::Sorting::None,
         {{0, 0}, {100, 0}, {0, -50}, {9, 9}, {100, -50}}},
        {UIGrid::Arrangement::Vertical,
         UIGrid::Sorting::None,
         {{0, 0}, {0, -50}, {100, 0}, {9, 9}, {100, -50}}},
        // By name: c4 is named "a" and comes first.
        {UIGrid::Arrangement::Horizontal,
         UIGrid::Sorting::Alphabetic,
         {{100, 0}, {0, -50}, {100, -50}, {9, 9}, {0, 0}}},
    };
    for (const Case& c : cases) {
        GameObject* host = Child(root, "grid");
        std::vector<GameObject*> kids;
        for (int i = 0; i < 5; ++i)
            kids.push_back(Child(host, i == 4 ? "a" : "c" + std::to_string(i), {9, 9, 0}));
        // A hidden child takes no cell and is not moved: c3 stays at (9, 9) and c4 gets the fourth
        // cell.
        kids[3]->SetActive(false);
        auto* grid = host->AddComponent<UIGrid>();
        grid->arrangement = c.arrangement;
        grid->sorting = c.sorting;
        grid->cellWidth = 100, grid->cellHeight = 50, grid->maxPerLine = 2;
        grid->Reposition();
        for (size_t i = 0; i < kids.size(); ++i) {
            Vector3 p = kids[i]->transform()->localPosition();
            EXPECT_EQ(Vector2(p.x, p.y), c.want[i])
                << "child " << i << " arrangement " << int(c.arrangement);
        }
        // Removed at once, so the next case starts without this grid under the shared root.
        DestroyImmediate(host);
    }
    // No cells: nothing moves and one warning, however often it is asked.
    std::vector<std::string> lines;
    // The callback holds a reference to the local list, so it must be taken out again before the
    // test returns.
    Log::SetCapture([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    GameObject* host = Child(root, "empty");
    GameObject* kid = Child(host, "k", {3, 4, 0});
    auto* grid = host->AddComponent<UIGrid>();
    grid->cellWidth = 0;
    grid->Reposition();
    grid->Reposition();
    Log::SetCapture(nullptr);
    EXPECT_EQ(kid->transform()->localPosition(), Vector3(3, 4, 0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("lays out nothing"), std::string::npos) << lines[0];
}

// The first slot puts cell 0 at 5 + 20 = 25 across and 5 + 10 = 15 down. Column 1 starts at 40 + 2
// x 5 = 50, so cell 1 is at 50 + 5 + 30 = 85. Row 1 starts at 30 + 2 x 5 = 40, so cell 2 is 40 + 5
// + 5 = 50 down. Growing upwards changes the sign of y and keeps x.
TEST_F(Layout, TableCellsTakeTheirOwnSizes) {
    GameObject* host = Child(root, "table");
    std::vector<GameObject*> cells;
    const int sizes[3][2] = {{40, 20}, {60, 30}, {20, 10}};
    for (int i = 0; i < 3; ++i) {
        GameObject* cell = Child(host, "cell" + std::to_string(i));
        cell->AddComponent<UIWidget>()->SetDimensions(sizes[i][0], sizes[i][1]);
        cells.push_back(cell);
    }
    auto* table = host->AddComponent<UITable>();
    table->columns = 2;
    table->padding = {5, 5};
    table->Reposition();
    // Column widths 40 and 60, row heights 30 and 10, 5 of padding around each cell; centred
    // widgets, so a cell's position is its slot's top-left plus half its size.
    auto at = [&](int i) {
        Vector3 p = cells[i]->transform()->localPosition();
        return Vector2(p.x, p.y);
    };
    EXPECT_EQ(at(0), Vector2(25, -15));
    EXPECT_EQ(at(1), Vector2(85, -20));
    EXPECT_EQ(at(2), Vector2(15, -50));
    table->direction = UITable::Direction::Up;
    table->Reposition();
    EXPECT_EQ(at(0), Vector2(25, 15)) << "rows grow upwards";
    EXPECT_EQ(at(2), Vector2(15, 50));
}

// An anchored edge is a switch, a fraction along the target (0 for left, 1 for right or top) and
// an offset in units. Without a target the screen is used.
TEST_F(Layout, AnchorsFollowTheScreenAndOtherWidgets) {
    auto* bg = Child(root, "bg")->AddComponent<UIWidget>();
    auto* stretch = bg->gameObject()->AddComponent<UIAnchor>();
    stretch->Stretch();
    stretch->UpdateAnchors();
    EXPECT_EQ(bg->width(), kW);
    EXPECT_EQ(bg->height(), kH);
    // A wider screen (the same height, so the same scale): the background follows it each frame.
    Screen::width = 2 * kW;
    // No UpdateAnchors call this time: starting the component and running its late update must be
    // enough to follow the new screen.
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_EQ(bg->width(), 2 * kW);
    // The positions below are computed from kW, and the screen size is global.
    Screen::width = kW;

    // One edge moves a widget keeping its size: 10 in from the screen's left edge.
    auto* tab = Child(root, "tab")->AddComponent<UIWidget>();
    tab->SetDimensions(50, 20);
    auto* a = tab->gameObject()->AddComponent<UIAnchor>();
    // Only one edge per axis is set, so each places the widget without stretching it. The centre
    // lies half a size further in: 25 from the left edge and 10 from the top.
    a->left = {true, 0, 10};
    a->top = {true, 1, -4};
    a->UpdateAnchors();
    EXPECT_EQ(tab->transform()->localPosition(), Vector3(-kW / 2 + 10 + 25, kH / 2 - 4 - 10, 0));
    EXPECT_EQ(tab->width(), 50);
    // Next to another widget: its left edge 5 past the target's right edge.
    auto* box = Child(root, "box", {30, 0, 0})->AddComponent<UIWidget>();
    box->SetDimensions(80, 40);
    a->target = Ref<Transform>(box->transform());
    a->left = {true, 1, 5};
    // Switches the top edge off, so only x is tied to the target. The box's right edge is 30 + 40
    // = 70, and 5 of gap plus half of 50 puts the tab's centre at 100.
    a->top = {};
    a->UpdateAnchors();
    EXPECT_FLOAT_EQ(tab->transform()->localPosition().x, 30 + 40 + 5 + 25);
}
