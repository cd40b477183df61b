// Buttons, sounds, toggles, bars, tweens and list helpers, driven by pointer events.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UITest.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICenterOnChild.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIScrollBar.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIToggle.h"
#include "engine/ui/UITweener.h"
#include "engine/ui/UIWrapContent.h"

using namespace engine;
using uitest::UIFixture;

namespace {

// Drives widgets with simulated pointer events and direct calls, then reads back their state,
// colours, sizes and positions. A test builds its widgets under the fixture's root on a 200 x 200
// screen, gives points in UI units from the screen's centre and turns them into pixels with Px.
// Down, Move and Up take effect at once, so results can be read on the next line. Work tied to
// frames does not happen by itself: tests call RunStarts, RunLateUpdate, Step, WrapContent or
// Update where a widget needs them.
constexpr Color32 kGrey{128, 128, 128, 255};

class Widgets : public UIFixture {
protected:
    // A 60 x 30 button at `pos` with a collider.
    UITexture* Box(const std::string& name, Vector3 pos = {}, int w = 60, int h = 30) {
        // Depth 0 leaves room for fills and thumbs, which the tests put on top at depth 1. The
        // final true adds the collider, so that the box can take pointer events.
        return Quad(root, name, pos, w, h, 0, kGrey, true);
    }
};

// Follows one button through hover, press, release and disabling, checking state, colour and scale
// after each event.
TEST_F(Widgets, ButtonShowsItsStateAndRunsItsClickList) {
    UITexture* face = Box("btn");
    auto* button = face->gameObject()->AddComponent<UIButton>();
    button->pressScale = 0.9f;
    std::vector<std::string> calls;
    button->onClick.push_back([&] { calls.push_back("first"); });
    // While the click list runs, UIButton::current has to point at the button that was clicked; if
    // it did not, "?" would be recorded and the comparison of calls would fail.
    button->onClick.push_back(
        [&] { calls.push_back(UIButton::current == button ? "second" : "?"); });
    EXPECT_EQ(face->color, button->defaultColor) << "the widget's own colour is the normal one";

    Move(Px(0, 0));
    EXPECT_EQ(button->state(), UIButton::State::Hover);
    EXPECT_EQ(face->color, button->hover);
    Down(Px(0, 0));
    EXPECT_EQ(button->state(), UIButton::State::Pressed);
    EXPECT_EQ(face->color, button->pressed);
    EXPECT_FLOAT_EQ(face->transform()->localScale().x, 0.9f);
    Up(Px(0, 0));
    // The state goes back to Hover and not to Normal, because the pointer is still over the button
    // when it is released.
    EXPECT_EQ(button->state(), UIButton::State::Hover);
    EXPECT_FLOAT_EQ(face->transform()->localScale().x, 1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    button->setEnabled(false);
    EXPECT_EQ(face->color, button->disabledColor);
    Click(Px(0, 0));
    // The count is still the two calls of the first click, so neither handler ran again.
    EXPECT_EQ(calls.size(), 2u) << "a disabled button takes no click";
    button->setEnabled(true);
    // Px(95, 95) is pixel (195, 5): on the screen, but outside the 60 x 30 box around the centre,
    // so the pointer leaves the button.
    Move(Px(95, 95));
    EXPECT_EQ(button->state(), UIButton::State::Normal);
}

TEST_F(Widgets, TapsOutsideTheScreenHitNothing) {
    // A button wider than the screen: only the part on screen takes pointers.
    UITexture* face = Box("wide", {}, kW * 3, 40);
    // Counts handler runs, so that the clicks off the screen can be told from the one on it.
    int clicks = 0;
    face->gameObject()->AddComponent<UIButton>()->onClick.push_back([&] { ++clicks; });
    // The button is 600 wide and spans pixels -200 to 400, so the first two points lie within its
    // width and height and just the screen's bounds keep them from hitting. The other two lie
    // above and below the screen.
    for (Vector2 p : {Vector2{-1, kH / 2.0f}, Vector2{kW + 2.0f, kH / 2.0f}, Vector2{kW / 2.0f, -3},
                      Vector2{kW / 2.0f, kH + 0.0f}}) {
        EXPECT_EQ(UICamera::Raycast(p), nullptr) << p.x << "," << p.y;
        Click(p);
    }
    EXPECT_EQ(clicks, 0);
    // The counter-check: the same button does react on screen, so the zero above does not come
    // from a button that never works.
    Click(Px(0, 0));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, PlaySoundOnItsTrigger) {
    // The recording backend keeps a list of played sounds, which the test can count and inspect.
    Audio::Init(Audio::Backend::Recording);
    auto clip = AudioClip::Create("click", std::vector<float>(100, 0.1f), 1, 100);
    // The counts are running totals within one case: OnPress is 1 after the press and still 1
    // after the release, while OnClick and OnRelease go from 0 to 1 on the release.
    struct Case {
        UIPlaySound::Trigger trigger;
        int afterPress, afterRelease;
    } cases[] = {
        {UIPlaySound::Trigger::OnClick, 0, 1},
        {UIPlaySound::Trigger::OnPress, 1, 1},
        {UIPlaySound::Trigger::OnRelease, 0, 1},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the totals start from zero and do not include the sounds of
        // the case before.
        Audio::recorder()->events.clear();
        UITexture* face = Box("sound");
        auto* sound = face->gameObject()->AddComponent<UIPlaySound>();
        sound->audioClip = clip;
        sound->trigger = c.trigger;
        sound->volume = 0.5f;
        Down(Px(0, 0));
        EXPECT_EQ(static_cast<int>(Audio::recorder()->events.size()), c.afterPress)
            << int(c.trigger);
        Up(Px(0, 0));
        // An ASSERT, because the next lines call back() on the list, which must not be empty.
        ASSERT_EQ(static_cast<int>(Audio::recorder()->events.size()), c.afterRelease)
            << int(c.trigger);
        EXPECT_EQ(Audio::recorder()->events.back().clip, "click");
        EXPECT_FLOAT_EQ(Audio::recorder()->events.back().volume, 0.5f);
        // The next case puts its box in the same place, so this one has to be gone at once or two
        // boxes would lie under the pointer.
        DestroyImmediate(face->gameObject());
    }
    Audio::Shutdown();
}

// Clicks through three toggles of one group and checks values, marks, the group's active toggle
// and the order of change events.
TEST_F(Widgets, TogglesOfAGroupAreOneChoice) {
    std::vector<UIToggle*> t;
    std::vector<UIWidget*> marks;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        // The boxes stand at x = -70, 0 and 70. At 60 units wide they leave gaps of 10, so a click
        // hits one box.
        UITexture* face = Box("opt" + std::to_string(i), {-70.0f + 70 * i, 0, 0});
        auto* mark = Child(face->gameObject(), "mark")->AddComponent<UIWidget>();
        auto* toggle = face->gameObject()->AddComponent<UIToggle>();
        toggle->group = 7;
        toggle->activeSprite = Ref<UIWidget>(mark);
        // The index is captured by value, since the handler runs after the loop variable is gone.
        // The sign it appends is the toggle's new value, read through UIToggle::current.
        toggle->onChange.push_back([&, i] {
            changes.push_back(std::to_string(i) + (UIToggle::current->value() ? "+" : "-"));
        });
        t.push_back(toggle);
        marks.push_back(mark);
    }
    Click(Px(-70, 0));
    EXPECT_TRUE(t[0]->value());
    EXPECT_EQ(marks[0]->alpha(), 1.0f);
    Click(Px(70, 0));
    EXPECT_FALSE(t[0]->value());
    EXPECT_TRUE(t[2]->value());
    EXPECT_EQ(marks[0]->alpha(), 0.0f);
    EXPECT_EQ(UIToggle::GetActiveToggle(7), t[2]);
    Click(Px(70, 0));
    EXPECT_TRUE(t[2]->value()) << "the one choice cannot be clicked off";
    t[2]->optionCanBeNone = true;
    Click(Px(70, 0));
    EXPECT_FALSE(t[2]->value());
    EXPECT_EQ(UIToggle::GetActiveToggle(7), nullptr);
    // The toggle that loses the choice reports before the one that gains it: "0-" comes ahead of
    // "2+". The refused click on toggle 2 leaves no entry.
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+", "2-"}));
}

TEST_F(Widgets, BarsShowAndSlidersTakeTheirValue) {
    // A 100-wide track with a fill that starts at its left edge.
    UITexture* track = Box("track", {}, 100, 20);
    UITexture* fill = Quad(track->gameObject(), "fill", {}, 100, 20, 1, kGrey);
    auto* slider = track->gameObject()->AddComponent<UISlider>();
    slider->foregroundWidget = Ref<UIWidget>(fill);
    slider->setValue(0.25f);
    EXPECT_EQ(fill->width(), 25);
    // Position plus left() is the fill's left edge in the track's space. The track is 100 wide and
    // centred, so that edge must stay at -50 while the width shrinks to 25.
    EXPECT_FLOAT_EQ(fill->transform()->localPosition().x + fill->left(), -50)
        << "keeps its left edge";
    // Values out of range are clamped to 0 or 1, and a NaN becomes 0. The comparison would catch a
    // NaN that got through, as it equals nothing.
    struct Case {
        float in, out;
    } values[] = {{-3, 0}, {7, 1}, {std::nanf(""), 0}, {0.5f, 0.5f}};
    for (auto c : values) {
        slider->setValue(c.in);
        EXPECT_EQ(slider->value(), c.out) << c.in;
    }
    // The pointer sets it: a press at 30 units from the left edge, a drag to 80.
    Down(Px(-20, 0));
    // The press is at x = -20 and the track starts at -50: 30 of 100 units, or 0.3. The tolerance
    // is about one unit of the track.
    EXPECT_NEAR(slider->value(), 0.3f, 0.011f);
    Move(Px(30, 0));
    EXPECT_NEAR(slider->value(), 0.8f, 0.011f);
    Up(Px(30, 0));
    // Set after the pointer checks, because with steps on, the press and drag values would snap to
    // stops and no longer be 0.3 and 0.8. Five steps give four intervals of 0.25.
    slider->numberOfSteps = 5;
    slider->setValue(0.3f);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << "stops at 0, 0.25, ... 1";
    // A filled foreground takes the value as its fill amount instead of changing size.
    fill->type = UITexture::Type::Filled;
    slider->fillDirection = UIProgressBar::FillDirection::RightToLeft;
    slider->setValue(0.75f);
    // 0.75 is itself one of the five stops, so it arrives unchanged. The right-to-left direction
    // shows up as the invert flag.
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.75f);
    EXPECT_TRUE(fill->invert);
}

TEST_F(Widgets, ScrollBarFollowsAndMovesItsView) {
    // A 100-high view over 400 units of rows: the bar's thumb is a quarter of the bar.
    UIPanel* panel = Panel("view", 1);
    panel->clipping = UIPanel::Clipping::SoftClip;
    panel->setBaseClipRegion({0, 0, 100, 100});
    auto* view = panel->gameObject()->AddComponent<UIScrollView>();
    view->dragEffect = UIScrollView::DragEffect::None;
    // Row centres run from 30 down to -330 and each row is 40 high, so the content reaches from
    // 50, the view's top edge, to -350: 400 units in all.
    for (int i = 0; i < 10; ++i)
        Quad(panel->gameObject(), "row" + std::to_string(i), {0, 30.0f - 40 * i, 0}, 100, 40, 0,
             kGrey);
    UITexture* bar = Box("bar", {80, 0, 0}, 10, 100);
    UITexture* thumbW = Quad(bar->gameObject(), "thumb", {}, 10, 100, 1, kGrey);
    auto* sb = bar->gameObject()->AddComponent<UIScrollBar>();
    sb->foregroundWidget = Ref<UIWidget>(thumbW);
    sb->scrollView = Ref<UIScrollView>(view);
    // Starts run before the late update, and the bar's size, value and thumb are read after both.
    // The thumb's height is 0.25 of 100, or 25.
    scene.RunStarts();
    scene.RunLateUpdate();
    EXPECT_FLOAT_EQ(sb->barSize(), 0.25f);
    EXPECT_FLOAT_EQ(sb->value(), 0);
    EXPECT_EQ(thumbW->height(), 25);
    // The view scrolled to its end: the bar follows.
    view->SetDragAmount(0, 1);
    // The view moved without the bar being told; the late update is where the bar catches up.
    scene.RunLateUpdate();
    EXPECT_FLOAT_EQ(sb->value(), 1);
    EXPECT_NEAR(view->GetDragAmount().y, 1, 1e-4);
    // A press in the middle of the bar scrolls the view half way.
    Down(Px(80, 0));
    Up(Px(80, 0));
    EXPECT_NEAR(view->GetDragAmount().y, 0.5f, 0.02f);
    // Content of 400 in a view of 100 leaves 300 to scroll, half of it is 150, and the offset is
    // negative because y points up and the view goes down.
    EXPECT_NEAR(panel->clipOffset().y, -150, 3) << "half of the 300 units beyond the view";
}

// Plays a tween from press and release events, then steps others by hand to check styles and
// easing. Step takes seconds, so results do not depend on real time.
TEST_F(Widgets, TweensPlayOnTheirEvents) {
    UITexture* face = Box("tw");
    auto* tw = face->gameObject()->AddComponent<TweenScale>();
    tw->from = {1, 1, 1}, tw->to = {2, 2, 2}, tw->duration = 1;
    tw->playOn = UITweener::Trigger::Press;
    int finished = 0;
    // Adds 1 only if UITweener::current is this tween while its finish handlers run, so the count
    // checks both the call and the pointer.
    tw->onFinished.push_back([&] { finished += UITweener::current == tw; });
    tw->ResetToBeginning();
    Down(Px(0, 0));
    tw->Step(0.5f);
    EXPECT_FLOAT_EQ(face->transform()->localScale().x, 1.5f);
    // 0.5 + 0.75 would be 1.25 of the one-second duration; the factor stops at 1 and the finish
    // handlers run once.
    tw->Step(0.75f);
    EXPECT_FLOAT_EQ(face->transform()->localScale().x, 2.0f) << "stops at the end";
    EXPECT_EQ(finished, 1);
    Up(Px(0, 0));
    // The release turned the tween round, so 0.25 is taken off the factor: 1 - 0.25 = 0.75, which
    // is a scale of 1.75.
    tw->Step(0.25f);
    EXPECT_FLOAT_EQ(face->transform()->localScale().x, 1.75f) << "released: back towards the start";

    // Styles: a ping-pong alpha turns at each end, a loop starts again.
    auto* fade = face->gameObject()->AddComponent<TweenAlpha>();
    fade->from = 1, fade->to = 0, fade->duration = 2, fade->style = UITweener::Style::PingPong;
    fade->PlayForward();
    // Three seconds of a two-second tween is a factor of 1.5, folded back at the end to 0.5 and
    // now running backwards.
    fade->Step(3);
    EXPECT_FLOAT_EQ(face->alpha(), 0.5f);
    EXPECT_FALSE(fade->forward());
    fade->style = UITweener::Style::Loop;
    // The ping-pong left the tween running backwards, so it is turned forward again; the factor
    // carries on from 0.5.
    fade->PlayForward();
    fade->Step(1.5f);  // from 0.5, 0.75 further: past the end and round to 0.25
    EXPECT_FLOAT_EQ(fade->tweenFactor(), 0.25f);
    // Easing changes the path, not the ends.
    auto* move = face->gameObject()->AddComponent<TweenPosition>();
    move->to = {100, 0, 0}, move->method = UITweener::Method::EaseIn;
    move->PlayForward();
    move->Step(0.5f);
    // Easing in starts slowly, so halfway through the time less than half of the 100 units is
    // covered.
    EXPECT_LT(face->transform()->localPosition().x, 50);
    move->Step(0.5f);
    EXPECT_FLOAT_EQ(face->transform()->localPosition().x, 100);
}

TEST_F(Widgets, WrapContentRecyclesItemsAndCenterOnChildPages) {
    UIPanel* panel = Panel("list", 1);
    panel->clipping = UIPanel::Clipping::SoftClip;
    panel->setBaseClipRegion({0, 0, 100, 100});
    auto* view = panel->gameObject()->AddComponent<UIScrollView>();
    view->dragEffect = UIScrollView::DragEffect::None;
    view->restrictWithinPanel = false;
    // Four 50-unit rows centred on the view: 75, 25, -25, -75 from its middle.
    GameObject* content = Child(panel->gameObject(), "content", {0, 75, 0});
    for (int i = 0; i < 4; ++i) Quad(content, "item" + std::to_string(i), {}, 100, 50, 0, kGrey);
    auto* wrap = content->AddComponent<UIWrapContent>();
    wrap->itemSize = 50;
    wrap->cullContent = false;
    std::vector<std::pair<std::string, int>> shown;
    // The callback keeps the item's name and its real row number; the middle argument is not used
    // here.
    wrap->onInitializeItem = [&](GameObject* go, int, int real) {
        shown.push_back({go->name(), real});
    };
    scene.RunStarts();
    ASSERT_EQ(shown.size(), 4u) << "every item is reported once at the start";
    shown.clear();
    // Scroll down by 50: row 0 goes beyond the items' reach above, its item comes back as row 4.
    view->MoveRelative({0, 50, 0});
    wrap->WrapContent();
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"item0", 4}}));
    view->MoveRelative({0, 50, 0});
    wrap->WrapContent();
    // The list still holds the entry of item 0, so just the last one is compared.
    EXPECT_EQ(shown.back(), (std::pair<std::string, int>{"item1", 5}));
    // Bounded to rows 0..4: a further scroll leaves the last item where it is.
    wrap->minIndex = 0, wrap->maxIndex = 4;
    shown.clear();
    view->MoveRelative({0, 50, 0});
    wrap->WrapContent();
    EXPECT_TRUE(shown.empty());

    // Paging: a view over a grid of 100-unit cells centres the cell nearest its middle.
    UIPanel* pager = Panel("pager", 2);
    pager->clipping = UIPanel::Clipping::SoftClip;
    pager->setBaseClipRegion({0, 0, 100, 100});
    auto* pv = pager->gameObject()->AddComponent<UIScrollView>();
    pv->movement = UIScrollView::Movement::Horizontal;
    pv->dragEffect = UIScrollView::DragEffect::None;
    GameObject* pages = Child(pager->gameObject(), "pages");
    for (int i = 0; i < 3; ++i) Child(pages, "page" + std::to_string(i), {100.0f * i, 0, 0});
    auto* centre = pages->AddComponent<UICenterOnChild>();
    GameObject* got = nullptr;
    centre->onCenter = [&](GameObject* g) { got = g; };
    // The pages at 0, 100 and 200 now stand at -130, -30 and 70 from the middle, which makes page1
    // the nearest.
    pv->MoveRelative({-130, 0, 0});  // page1 is 30 to the left of the middle
    centre->Recenter();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->name(), "page1");
    // The frame time is set by hand, and 20 updates of one second each give the glide ample time
    // to settle.
    Time::unscaledDeltaTime = 1;
    for (int i = 0; i < 20; ++i) centre->Update();
    // The page's position is converted into the panel's own space because the clip region is given
    // there. Page1 stays at 100 in that space while the clip centre moves to meet it.
    Vector3 p = pager->transform()->InverseTransformPoint(got->transform()->position());
    EXPECT_NEAR(p.x, pager->finalClipRegion().x, 0.01f) << "glides to the middle";
}

}  // namespace
