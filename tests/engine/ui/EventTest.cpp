// Pointer routing to colliders, listeners, input fields and scroll views.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <stdexcept>

#include "UITest.h"
#include "engine/core/Log.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIScrollView.h"

using namespace engine;
using uitest::UIFixture;

namespace {

constexpr Color32 kGrey{128, 128, 128, 255};

// Fixture whose tests run pointer input through the UI and then compare the whole log with an
// expected list. Because the lists are compared in full, an event that is missing, extra or out of
// order fails the test just as a wrong one does.
class Events : public UIFixture {
protected:
    // Shared by the handlers of each object passed to Listen, so it also shows the order of events
    // between objects. Tests clear it between scenarios.
    std::vector<std::string> log;
    // Records every event of `go` as "name:event".
    void Listen(GameObject* go) {
        // Get hands back the listener already on the object if there is one, so a test can call it
        // again later to set further handlers without losing these.
        auto* l = UIEventListener::Get(go);
        // The name is copied into each handler, so logging does not have to read it from the
        // object when an event arrives.
        std::string n = go->name();
        l->onPress = [this, n](GameObject*, bool down) {
            log.push_back(n + (down ? ":down" : ":up"));
        };
        l->onClick = [this, n](GameObject*) { log.push_back(n + ":click"); };
        l->onDragStart = [this, n](GameObject*) { log.push_back(n + ":dragstart"); };
        l->onDrag = [this, n](GameObject*, Vector2 d) {
            // The casts cut the delta to whole pixels, so the expected strings hold plain integers
            // such as "card:drag 10,-20".
            log.push_back(n + ":drag " + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)));
        };
        l->onDragEnd = [this, n](GameObject*) { log.push_back(n + ":dragend"); };
    }
    using Log = std::vector<std::string>;
};

// Around the origin, under covers x from -50 to 50, over from -20 to 20 and side from 10 to 50.
// The clicks land where a different one of them should win: over at 0, side at 45, and under at
// (-40, -40), where neither of the others reaches.
TEST_F(Events, PressAndClickGoToTheTopmostCollider) {
    UIPanel* low = Panel("low", 1);
    UIPanel* high = Panel("high", 2);
    GameObject* under =
        Quad(low->gameObject(), "under", {}, 100, 100, 90, kGrey, true)->gameObject();
    GameObject* over = Quad(high->gameObject(), "over", {}, 40, 40, 0, kGrey, true)->gameObject();
    GameObject* side =
        Quad(low->gameObject(), "side", {30, 0, 0}, 40, 40, 91, kGrey, true)->gameObject();
    for (GameObject* g : {under, over, side}) Listen(g);
    Click(Px(0, 0));
    Click(Px(45, 0));
    Click(Px(-40, -40));
    Click(Px(99, 99));  // nothing there
    EXPECT_EQ(log, (Log{"over:down", "over:up", "over:click", "side:down", "side:up", "side:click",
                        "under:down", "under:up", "under:click"}));
    // All three overlap at x = 15. Over wins with widget depth 0 against 90 and 91, because its
    // panel has depth 2 and theirs has depth 1.
    EXPECT_EQ(UICamera::Raycast(Px(15, 0)), over) << "panel depth wins over widget depth";
    // Past the edge of over at 20, only side and under remain, and 91 beats 90.
    EXPECT_EQ(UICamera::Raycast(Px(25, 0)), side) << "same panel: widget depth";
}

TEST_F(Events, DisabledCollidersAndInactiveObjectsReceiveNothing) {
    GameObject* under = Quad(root, "under", {}, 100, 100, 0, kGrey, true)->gameObject();
    GameObject* over = Quad(root, "over", {}, 40, 40, 5, kGrey, true)->gameObject();
    Listen(under);
    Listen(over);
    // Only the collider is switched off; the object stays active. The press must then fall through
    // to the widget below instead of being swallowed.
    over->GetComponent<BoxCollider>()->setEnabled(false);
    Click(Px(0, 0));
    EXPECT_EQ(log, (Log{"under:down", "under:up", "under:click"}));
    log.clear();
    over->GetComponent<BoxCollider>()->setEnabled(true);
    under->SetActive(false);
    // Only under covers (30, 30), since over ends at 20. With under inactive, this click must
    // leave nothing in the log.
    Click(Px(30, 30));
    Click(Px(0, 0));
    EXPECT_EQ(log, (Log{"over:down", "over:up", "over:click"}));
    // Disabled between press and release: the release and click do not arrive.
    log.clear();
    Down(Px(0, 0));
    over->GetComponent<BoxCollider>()->setEnabled(false);
    Up(Px(0, 0));
    EXPECT_EQ(log, (Log{"over:down"}));
}

// The item spans y from 10 to 50, while the clip region, centred on the panel and 40 high, ends at
// 20. A ray at 15 is inside both; one at 45 is inside the collider but outside the clip.
TEST_F(Events, ColliderOutsideItsPanelsClipIsNotHit) {
    UIPanel* p = Panel("list", 1);
    p->clipping = UIPanel::Clipping::SoftClip;
    p->setBaseClipRegion({0, 0, 40, 40});
    GameObject* item =
        Quad(p->gameObject(), "item", {0, 30, 0}, 40, 40, 0, kGrey, true)->gameObject();
    EXPECT_EQ(UICamera::Raycast(Px(0, 15)), item);
    EXPECT_EQ(UICamera::Raycast(Px(0, 45)), nullptr) << "the part above the view is hidden";
}

TEST_F(Events, DragFollowsThePointerAndSuppressesTheClick) {
    GameObject* go = Quad(root, "card", {}, 100, 100, 0, kGrey, true)->gameObject();
    Listen(go);
    Down(Px(0, 0));
    Move(Px(2, 0));     // under the drag threshold
    Move(Px(10, -20));  // the first drag carries the whole movement: 10 right, 20 down
    Move(Px(15, -20));
    Up(Px(15, -20));
    // The second drag carries only the step since the first, 15 - 10 = 5. On release, up comes
    // before dragend, and no click follows.
    EXPECT_EQ(log, (Log{"card:down", "card:dragstart", "card:drag 10,-20", "card:drag 5,0",
                        "card:up", "card:dragend"}));
    log.clear();
    Down(Px(0, 0));
    Move(Px(3, 0));
    Up(Px(3, 0));
    EXPECT_EQ(log, (Log{"card:down", "card:up", "card:click"}))
        << "a small wobble is still a click";
    log.clear();
    Down(Px(0, 0));
    // The card ends at 50, so this release is off it. The pressed object still gets its up,
    // because a release belongs to the object that took the press and not to what lies under the
    // pointer.
    Up(Px(90, 90));
    EXPECT_EQ(log, (Log{"card:down", "card:up"})) << "released elsewhere: no click";
}

// Drag and click have separate limits. For the mouse, 3 pixels is a click, 8 is both a drag and a
// click, and 20 is only a drag. A touch is allowed far more: 39 pixels is still a plain click and
// 45 is a drag.
TEST_F(Events, MouseAndTouchHaveTheirOwnThresholds) {
    // The card reaches 90 pixels from its centre, so even the longest move of 45 ends on it. A
    // lost click is then due to the distance moved and not to leaving the collider.
    GameObject* go = Quad(root, "card", {}, 180, 180, 0, kGrey, true)->gameObject();
    Listen(go);
    struct Case {
        int pointer;  // 0 mouse, 1.. touches
        float moved;  // pixels to the right before the release
        bool drag, click;
    } cases[] = {
        {0, 3, false, true},  {0, 8, true, true},   {0, 20, true, false},
        {1, 20, false, true}, {1, 45, true, false}, {2, 39, false, true},
    };
    for (const Case& c : cases) {
        log.clear();
        Down(Px(0, 0), c.pointer);
        Move(Px(c.moved, 0), c.pointer);
        Up(Px(c.moved, 0), c.pointer);
        bool dragged = std::find(log.begin(), log.end(), "card:dragstart") != log.end();
        bool clicked = std::find(log.begin(), log.end(), "card:click") != log.end();
        EXPECT_EQ(dragged, c.drag) << "pointer " << c.pointer << " moved " << c.moved;
        EXPECT_EQ(clicked, c.click) << "pointer " << c.pointer << " moved " << c.moved;
    }
}

// Simulated events wait until BeginFrame, which turns them into the state for one frame. The test
// steps through frames by hand to check which values last a single frame and which hold until the
// release.
TEST_F(Events, InputStateFollowsTheFrames) {
    PlatformEvents none;
    // Pointer 1 is the first touch and is reported as finger 0. The press below names no pointer
    // and acts as the mouse.
    Input::SimulatePress({10, 20}, 1);
    Input::SimulatePress({50, 60});
    Input::BeginFrame(none, kH);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    // Simulated positions count y from the top, while Input reports it from the bottom, so 20
    // becomes kH - 20.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, kH - 20)) << "bottom-left origin";
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(50, kH - 60, 0));
    Input::SimulateMove({15, 20}, 1);
    Input::BeginFrame(none, kH);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 0));
    // The down flag belongs to the frame of the press only; the held state on the next line
    // continues until the release.
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    // A frame without new events still updates the touch: it goes from Moved to Stationary instead
    // of keeping its last phase.
    Input::BeginFrame(none, kH);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::SimulateRelease({15, 20}, 1);
    Input::SimulateRelease({50, 60});
    Input::BeginFrame(none, kH);
    // An ended touch stays in the list for this one frame so that its release can be seen. The
    // next BeginFrame drops it and the count falls to 0.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Input::BeginFrame(none, kH);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::GetTouch(3).fingerId, 0) << "out of range: an empty touch";
}

TEST_F(Events, HoverSelectAndDoubleClick) {
    GameObject* a = Quad(root, "a", {-50, 0, 0}, 40, 40, 0, kGrey, true)->gameObject();
    GameObject* b = Quad(root, "b", {50, 0, 0}, 40, 40, 0, kGrey, true)->gameObject();
    for (GameObject* g : {a, b}) {
        auto* l = UIEventListener::Get(g);
        std::string n = g->name();
        l->onHover = [this, n](GameObject*, bool on) {
            log.push_back(n + (on ? ":hover" : ":unhover"));
        };
        l->onSelect = [this, n](GameObject*, bool on) {
            log.push_back(n + (on ? ":select" : ":deselect"));
        };
        l->onDoubleClick = [this, n](GameObject*) { log.push_back(n + ":double"); };
    }
    Move(Px(-50, 0));
    // Still inside a, which spans x from -70 to -30, so no second hover event may appear in the
    // log.
    Move(Px(-45, 0));
    Move(Px(50, 0));
    Move(Px(0, 90));
    EXPECT_EQ(log, (Log{"a:hover", "a:unhover", "b:hover", "b:unhover"}));
    log.clear();
    // The clock is set by hand so that the gaps between clicks are exact: 0.1 seconds makes a
    // double click, 0.8 seconds does not.
    Time::unscaledTime = 10;
    Click(Px(-50, 0));
    Time::unscaledTime = 10.1;
    Click(Px(-50, 0));  // double
    // Also just 0.1 seconds after the previous click, but that one already completed a pair, so
    // this click counts as the first of a new one.
    Time::unscaledTime = 10.2;
    Click(Px(-50, 0));  // starts over
    Time::unscaledTime = 11;
    Click(Px(-50, 0));  // too late for a double
    Click(Px(50, 0));
    Click(Px(0, 90));
    // Selecting a happens once, however often it is clicked again. When the selection moves on,
    // the old object hears its deselect before the new one hears its select.
    EXPECT_EQ(log, (Log{"a:select", "a:double", "a:deselect", "b:select", "b:deselect"}));
}

TEST_F(Events, RotatedCollidersAreHitByTheirShape) {
    GameObject* go = Quad(root, "bar", {}, 100, 10, 0, kGrey, true)->gameObject();
    // The turn swaps the extents: 100 by 10 becomes 5 either side in x and 50 in y. Both rays
    // below would give the opposite result if the rotation were ignored.
    go->transform()->setLocalEulerAngles({0, 0, 90});
    EXPECT_EQ(UICamera::Raycast(Px(0, 40)), go) << "upright after the turn";
    EXPECT_EQ(UICamera::Raycast(Px(40, 0)), nullptr);
}

TEST_F(Events, HandlersAreReplacedAndMayDestroyTheirObject) {
    GameObject* go = Quad(root, "btn", {}, 50, 50, 0, kGrey, true)->gameObject();
    int first = 0, second = 0;
    UIEventListener::Get(go)->onClick = [&](GameObject*) { ++first; };
    // Assigning replaces the earlier handler instead of adding to it, and Get returns the same
    // component, so the object still has a single listener.
    UIEventListener::Get(go)->onClick = [&](GameObject*) { ++second; };
    EXPECT_EQ(go->GetComponents<UIEventListener>().size(), 1u);
    Click(Px(0, 0));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    UIEventListener::Get(go)->onPress = [&](GameObject* g, bool down) {
        // The object is destroyed on the release only, in the middle of the click sequence. The
        // click handler set above is still in place, so second would reach 2 if the click were
        // sent after the destruction.
        if (!down) scene.DestroyImmediate(g);
    };
    Click(Px(0, 0));
    EXPECT_EQ(second, 1) << "destroyed by its release handler: no click";
    EXPECT_EQ(UICamera::Raycast(Px(0, 0)), nullptr);
    EXPECT_EQ(UIEventListener::Get(nullptr), nullptr);
}

TEST_F(Events, AFailingHandlerIsLoggedAndTheRestStillRuns) {
    GameObject* go = Quad(root, "btn", {}, 50, 50, 0, kGrey, true)->gameObject();
    std::vector<std::string> lines;
    // The capture holds a reference to the local vector, so it has to be removed before this test
    // returns; otherwise later log output would write to a vector that no longer exists.
    engine::Log::SetCapture([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    int clicks = 0;
    UIEventListener::Get(go)->onPress = [](GameObject*, bool) {
        throw std::runtime_error("script error");
    };
    UIEventListener::Get(go)->onClick = [&](GameObject*) { ++clicks; };
    Click(Px(0, 0));
    engine::Log::SetCapture(nullptr);
    EXPECT_EQ(clicks, 1);
    // The handler throws on the press and again on the release, which gives one line each. This is
    // an ASSERT because the next line reads the first element.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "UI event on btn failed: script error");
}

TEST_F(Events, InputFieldTakesTextWhenSelected) {
    GameObject* field = Quad(root, "field", {}, 120, 30, 0, kGrey, true)->gameObject();
    auto* label = Child(field, "label")->AddComponent<UILabel>();
    // The text must be set before UIInput is added: the input takes its default text from what the
    // label shows at that point.
    label->setText("type here");
    auto* input = field->AddComponent<UIInput>();
    input->characterLimit = 4;
    std::vector<std::string> changes;
    int submits = 0;
    // UIInput::current gives the callback the input that is reporting, since the callback itself
    // has no parameters.
    input->onChange.push_back([&] { changes.push_back(UIInput::current->value()); });
    input->onSubmit.push_back([&] { ++submits; });
    int heard = 0;
    UIEventListener::Get(field)->onSubmit = [&](GameObject* g) { heard += g == field; };
    EXPECT_EQ(input->defaultText, "type here");

    // Text that arrives while nothing is selected is dropped, not kept for later: the value after
    // the click below is exactly the new text.
    Input::SimulateText("ignored");
    Input::Flush(kH);
    EXPECT_EQ(input->value(), "") << "not selected yet";
    Click(Px(0, 0));
    EXPECT_TRUE(input->isSelected());
    // The second argument makes the text end with a submit, which both the input's own callbacks
    // and the listener on the object hear once.
    Input::SimulateText("中文ab", true);
    Input::Flush(kH);
    EXPECT_EQ(input->value(), "中文ab");
    EXPECT_EQ(label->text(), "中文ab");
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(heard, 1) << "the object's listener hears the submit";
    // The field is already full, so nothing is inserted and no change is reported. The limit
    // counts characters: the four here take eight bytes in UTF-8.
    input->Insert("xyz");
    EXPECT_EQ(input->value(), "中文ab") << "limit of four characters";
    // Each call removes a whole character, including one of several bytes, and reports its own
    // change.
    input->Backspace();
    input->Backspace();
    input->Backspace();
    EXPECT_EQ(input->value(), "中");
    // Setting the value from code reports a change as well. Once the value is empty the label goes
    // back to the default text, which never becomes part of the value.
    input->setValue("");
    EXPECT_EQ(label->text(), "type here");
    EXPECT_EQ(changes, (std::vector<std::string>{"中文ab", "中文a", "中文", "中", ""}));
    Click(Px(90, 90));
    EXPECT_FALSE(input->isSelected()) << "a press elsewhere deselects";
}

// Validation drops the characters that do not fit and keeps the rest. Integer accepts a minus only
// at the start, so "-12-3a4.5" loses the second minus, the letter and the point. Float keeps the
// first point only, and Alphanumeric drops the underscore, space, punctuation and Chinese
// character.
TEST_F(Events, InputValidationPasswordAndDefaultText) {
    struct Case {
        UIInput::Validation rule;
        const char* typed;
        const char* value;
    } cases[] = {
        {UIInput::Validation::None, "a-1.5中", "a-1.5中"},
        {UIInput::Validation::Integer, "-12-3a4.5", "-12345"},
        {UIInput::Validation::Float, "-1.2.3x", "-1.23"},
        {UIInput::Validation::Alphanumeric, "ab_c 9!中", "abc9"},
    };
    for (const Case& c : cases) {
        // These fields have no label or collider and are never selected; Insert works on the value
        // without any of them.
        GameObject* field = Child(root, "field");
        auto* input = field->AddComponent<UIInput>();
        input->validation = c.rule;
        input->Insert(c.typed);
        EXPECT_EQ(input->value(), c.value) << c.typed;
        DestroyImmediate(field);
    }

    GameObject* field = Quad(root, "pw", {}, 120, 30, 0, kGrey, true)->gameObject();
    auto* label = Child(field, "label")->AddComponent<UILabel>();
    auto* input = field->AddComponent<UIInput>();
    // A hint set after creation shows at the end of the frame, with no call to UpdateLabel.
    input->defaultText = "password";
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_EQ(label->text(), "password");
    input->inputType = UIInput::InputType::Password;
    // The mask affects only what the label shows. The value keeps the real text.
    input->Insert("秘密ab");
    EXPECT_EQ(input->value(), "秘密ab");
    EXPECT_EQ(label->text(), "****") << "one mark per character, not per byte";
}

TEST_F(Events, SelectedInputShowsCaretAndSelection) {
    GameObject* field = Quad(root, "field", {}, 160, 30, 0, kGrey, true)->gameObject();
    auto* label = Child(field, "label")->AddComponent<UILabel>();
    label->SetDimensions(160, 30);
    // With left alignment the text starts at the label's left edge, so its end can be worked out
    // below as that edge plus the printed width.
    label->alignment = UILabel::Alignment::Left;
    auto* input = field->AddComponent<UIInput>();
    input->setValue("abc");
    Time::realtimeSinceStartup = 0.25;  // the visible half of the blink
    Click(Px(0, 0));
    // The caret and selection are brought up to date in the late update, so each change of clock
    // or selection in this test is followed by these two calls before anything is checked.
    scene.RunStarts();
    scene.RunLateUpdate();
    Transform* caret = label->transform()->Find("__caret");
    Transform* mark = label->transform()->Find("__selection");
    // Both children exist even when hidden. They are shown and hidden through their active state,
    // so the pointers found here stay usable for the rest of the test.
    ASSERT_TRUE(caret && mark);
    EXPECT_TRUE(caret->gameObject()->activeSelf());
    EXPECT_FALSE(mark->gameObject()->activeSelf());
    float textEnd = label->left() + label->printedSize().x;
    EXPECT_NEAR(caret->localPosition().x, textEnd, 1.0f) << "the caret follows the text";
    Time::realtimeSinceStartup = 0.75;
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_FALSE(caret->gameObject()->activeSelf()) << "blinks";

    input->SelectAll();
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_TRUE(mark->gameObject()->activeSelf());
    // The whole value is selected, so the mark must be as wide as the printed text, give or take a
    // pixel.
    EXPECT_NEAR(mark->GetComponent<UIWidget>()->width(), label->printedSize().x, 1.0f);
    input->Insert("z");
    EXPECT_EQ(input->value(), "z") << "typing replaces the selection";
    input->SelectAll();
    input->Backspace();
    EXPECT_EQ(input->value(), "");
    Click(Px(95, 95));
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_FALSE(caret->gameObject()->activeSelf()) << "no caret once deselected";
}

// A clipped view of 100 by 100 over ten rows. Row i is centred at 30 - 40 * i, so the content runs
// from y = 50, level with the top of the view, down to -350. It is 400 high, which leaves 300 to
// scroll.
class Scroll : public Events {
protected:
    UIPanel* panel = nullptr;
    UIScrollView* view = nullptr;
    // The clip offset at each move the panel reports. It shows both that listeners are told and
    // that nothing is reported when the view stays put.
    std::vector<Vector2> moves;
    void SetUp() override {
        // The base fixture has to be set up first, as the panel is created in it.
        Events::SetUp();
        panel = Panel("view", 1);
        panel->clipping = UIPanel::Clipping::SoftClip;
        panel->setBaseClipRegion({0, 0, 100, 100});
        panel->onClipMove = [this](UIPanel* p) { moves.push_back(p->clipOffset()); };
        view = panel->gameObject()->AddComponent<UIScrollView>();
        // With no effect the view stops where the drag leaves it, so positions can be compared
        // exactly. Tests of momentum or spring set their own effect.
        view->dragEffect = UIScrollView::DragEffect::None;
        // Ten rows of 40 from the top of the view down; each row has a collider.
        for (int i = 0; i < 10; ++i)
            Quad(panel->gameObject(), "row" + std::to_string(i), {0, 30.0f - 40 * i, 0}, 100, 40, 0,
                 kGrey, true);
    }
};

TEST_F(Scroll, VerticalDragMovesTheClipOffsetAndReportsIt) {
    Down(Px(0, 0));
    Move(Px(30, 50));  // up by 50, sideways by 30
    Up(Px(30, 50));
    EXPECT_EQ(panel->transform()->localPosition(), Vector3(0, 50, 0)) << "vertical only";
    // The panel moves up by 50 and the clip offset goes down by the same amount. The two must
    // cancel out, or the visible window would travel across the screen with the rows.
    EXPECT_EQ(panel->clipOffset(), Vector2(0, -50));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), Vector2(0, -50));
    // The clip stays where it was on screen while the rows moved up under it.
    EXPECT_EQ(UICamera::Raycast(Px(0, 0))->name(), "row2");
    // With the panel raised by 50, screen y = 30 is -20 in the panel, inside row1, which spans -30
    // to 10. The centre of the screen is -50 there, the middle of row2.
    EXPECT_EQ(UICamera::Raycast(Px(0, 30))->name(), "row1");
    view->ResetPosition();
    EXPECT_EQ(panel->transform()->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(panel->clipOffset(), Vector2(0, 0));
    EXPECT_EQ(moves.back(), Vector2(0, 0));
}

TEST_F(Scroll, ResetPositionShowsTheTopOfTheContent) {
    // Content that reaches above the view: the reset brings its top edge (200) to the view's (50),
    // wherever the view started or was dragged to.
    Quad(panel->gameObject(), "header", {0, 180, 0}, 100, 40, 0, kGrey, true);
    Down(Px(0, 0));
    Move(Px(0, -30));
    Up(Px(0, -30));
    view->ResetPosition();
    // The header is centred at 180 and is 40 high, so its top is at 200. Bringing that to 50 takes
    // a move of 50 - 200 = -150.
    EXPECT_EQ(panel->transform()->localPosition(), Vector3(0, -150, 0));
    EXPECT_EQ(panel->clipOffset(), Vector2(0, 150));
    EXPECT_EQ(UICamera::Raycast(Px(0, 30))->name(), "header");
}

TEST_F(Scroll, ReleaseBeyondTheContentSpringsBack) {
    view->dragEffect = UIScrollView::DragEffect::MomentumAndSpring;
    Down(Px(0, 0));
    Move(Px(0, -20));  // pull down: the top row leaves the top of the view
    Move(Px(0, -60));
    Up(Px(0, -60));
    EXPECT_LT(panel->transform()->localPosition().y, 0);
    // Two seconds of frames at 60 per second, with Update called by hand, which is enough time for
    // the spring to bring the view back to its start.
    for (int i = 0; i < 120; ++i) {
        Time::unscaledDeltaTime = 1 / 60.0f;
        view->Update();
    }
    EXPECT_NEAR(panel->transform()->localPosition().y, 0, 0.01f);
    EXPECT_NEAR(panel->clipOffset().y, 0, 0.01f);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(Scroll, MomentumCarriesOnAfterTheRelease) {
    view->dragEffect = UIScrollView::DragEffect::Momentum;
    Down(Px(0, 0));
    for (int i = 1; i <= 4; ++i) Move(Px(0, 10.0f * i));
    Up(Px(0, 40));
    float released = panel->transform()->localPosition().y;
    // Four moves of 10 each, with the release at the last position. The drag itself accounts for
    // exactly 40, so movement beyond that comes from momentum.
    EXPECT_FLOAT_EQ(released, 40);
    Time::unscaledDeltaTime = 1 / 60.0f;
    view->Update();
    float next = panel->transform()->localPosition().y;
    EXPECT_GT(next, released);
    // Five more seconds, long enough for the momentum to die away. The limit of 300 is the content
    // height of 400 less the view height of 100.
    for (int i = 0; i < 300; ++i) view->Update();
    float settled = panel->transform()->localPosition().y;
    EXPECT_GT(settled, next);
    EXPECT_LE(settled, 300.0f) << "never past the bottom of the content";
    EXPECT_FLOAT_EQ(panel->clipOffset().y, -settled);
    EXPECT_LT(view->currentMomentum().magnitude(), 0.02f);
}

TEST_F(Scroll, ClickOnARowStillWorksWithoutDragging) {
    GameObject* row = panel->transform()->Find("row0")->gameObject();
    Listen(row);
    Click(Px(0, 30));
    EXPECT_EQ(log, (Log{"row0:down", "row0:up", "row0:click"}));
    // A click without a drag must not report a clip move, not even one of zero length.
    EXPECT_TRUE(moves.empty());
}

// The wheel goes to the row under the mouse (its listener hears it), then moves the view:
// toward the user scrolls down the list, away from the user back up, never past the start.
TEST_F(Scroll, WheelScrollsTheViewUnderTheMouse) {
    GameObject* row = panel->transform()->Find("row0")->gameObject();
    std::vector<float> heard;
    UIEventListener::Get(row)->onScroll = [&](GameObject*, float n) { heard.push_back(n); };
    Input::SimulateScroll(Px(0, 30), -1);
    Input::Flush(kH);
    // The listener gets the raw wheel amount, and hearing it does not use the event up: the view
    // still moves by one step.
    EXPECT_EQ(heard, (std::vector<float>{-1}));
    EXPECT_EQ(panel->transform()->localPosition(), Vector3(0, view->wheelStep, 0));
    EXPECT_EQ(panel->clipOffset(), Vector2(0, -view->wheelStep));
    UICamera::Invalidate();
    // The view is one step down, so three steps up would overshoot by two. It stops at the start
    // instead.
    Input::SimulateScroll(Px(0, 30), 3);  // back up, and beyond the top: kept inside the view
    Input::Flush(kH);
    EXPECT_NEAR(panel->transform()->localPosition().y, 0, 0.01f);
    Input::SimulateScroll(Px(90, 90), -1);  // outside the view: nothing under the mouse
    Input::Flush(kH);
    EXPECT_NEAR(panel->transform()->localPosition().y, 0, 0.01f);
}

// Keys go to the selected object only.
TEST_F(Events, KeysGoToTheSelectedObject) {
    GameObject* a = Quad(root, "a", {-50, 0, 0}, 40, 40, 0, kGrey, true)->gameObject();
    std::vector<int> keys;
    UIEventListener::Get(a)->onKey = [&](GameObject*, int k) { keys.push_back(k); };
    // A key pressed with nothing selected is discarded. It does not turn up after the click
    // selects the object, as the list then holds a single 27.
    Input::SimulateKey(KeyCode::Escape);
    Input::Flush(kH);
    EXPECT_TRUE(keys.empty()) << "nothing selected";
    Click(Px(-50, 0));
    Input::SimulateKey(KeyCode::Escape);
    // Both keys are queued before one flush, and each is delivered, in the order they were
    // pressed.
    Input::SimulateKey(KeyCode::DownArrow);
    Input::Flush(kH);
    EXPECT_EQ(keys, (std::vector<int>{27, 274}));
    Click(Px(90, 90));
    Input::SimulateKey(KeyCode::Tab);
    Input::Flush(kH);
    EXPECT_EQ(keys.size(), 2u) << "deselected by a press elsewhere";
}

}  // namespace
