// The one dispatch path of the event system: every event kind reaches the listener slot, then
// the receiver components, and stops at once when a handler destroys its own object or the
// panel around it, whether at once or deferred to the end of the frame.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "UITest.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIScrollView.h"

using namespace engine;
using uitest::UIFixture;

namespace {

constexpr Color32 kGrey{128, 128, 128, 255};

// Recorder components have no link to the fixture, so they reach its log through this pointer. It
// is set only while a test runs; when it is null, entries are dropped.
std::vector<std::string>* gLog = nullptr;

// Records what reaches it as "R:<event>" (after the listener's "L:<event>").
struct Recorder : Component, UIEventReceiver {
    const char* TypeName() const override { return "Recorder"; }
    // Prefix of the entries; Build sets it after adding the component, as AddComponent is called
    // without arguments.
    std::string n;
    void Note(const std::string& what) {
        if (gLog) gLog->push_back(n + " R:" + what);
    }
    void OnPress(bool down) override { Note(down ? "press" : "release"); }
    void OnClick() override { Note("click"); }
    void OnDoubleClick() override { Note("double-click"); }
    void OnDragStart() override { Note("drag start"); }
    void OnDrag(Vector2) override { Note("drag"); }
    void OnDragEnd() override { Note("drag end"); }
    void OnDrop(GameObject*) override { Note("drop"); }
    void OnHover(bool on) override { Note(on ? "hover" : "unhover"); }
    void OnSelect(bool on) override { Note(on ? "select" : "deselect"); }
    void OnScroll(float) override { Note("scroll"); }
    void OnKey(int) override { Note("key"); }
};

// Sets up a button and a neighbour that log whatever they hear, and sends pointer events to them.
// A test calls Build, runs a gesture through Down, Move, Up or Wheel, then reads the button's
// share of the log with Of. Build can run several times in one test, as long as the previous panel
// is destroyed first.
class Dispatch : public UIFixture {
protected:
    std::vector<std::string> log;
    UIPanel* panel = nullptr;
    UIScrollView* view = nullptr;
    GameObject* btn = nullptr;
    GameObject* other = nullptr;
    void SetUp() override {
        UIFixture::SetUp();
        gLog = &log;
    }
    void TearDown() override {
        // Cleared before the base tears down, so that a Recorder reached after this point does not
        // write to the log.
        gLog = nullptr;
        UIFixture::TearDown();
    }

    // A scrolling panel holding the button and another object above it, both listening
    // to everything; `doom` runs inside the listener's handler of `kind` on the button.
    void Build(UIEventKind kind, const std::function<void()>& doom) {
        panel = Panel("panel", 1);
        view = panel->gameObject()->AddComponent<UIScrollView>();
        view->dragEffect = UIScrollView::DragEffect::None;
        view->restrictWithinPanel = false;
        // Held and dragged by the gestures, but never moving what they aim at.
        view->movement = UIScrollView::Movement::Horizontal;
        view->wheelStep = 0;
        // The button covers x 15 to 65 and y -25 to 25, the other object y 35 to 85. They do not
        // overlap, so a point hits one of them at most.
        btn = Quad(panel->gameObject(), "btn", {40, 0, 0}, 50, 50, 0, kGrey, true)->gameObject();
        other =
            Quad(panel->gameObject(), "other", {40, 60, 0}, 50, 50, 0, kGrey, true)->gameObject();
        for (GameObject* go : {btn, other}) {
            auto* l = UIEventListener::Get(go);
            std::string n = go->name();
            // Only the button's listener runs doom; the neighbour just logs, even when it hears
            // the same kind.
            bool doomed = go == btn;
            auto note = [this, n, doomed, kind, doom](UIEventKind k, const std::string& what) {
                // Logged before doom runs, so that the handler which destroys its own object still
                // appears as the last entry.
                log.push_back(n + " L:" + what);
                if (doomed && k == kind) doom();
            };
            // Press and release share one slot; telling them apart by the flag lets a test destroy
            // the object on either.
            l->onPress = [note](GameObject*, bool d) {
                note(d ? UIEventKind::Press : UIEventKind::Release, d ? "press" : "release");
            };
            l->onClick = [note](GameObject*) { note(UIEventKind::Click, "click"); };
            l->onDoubleClick = [note](GameObject*) {
                note(UIEventKind::DoubleClick, "double-click");
            };
            l->onDragStart = [note](GameObject*) { note(UIEventKind::DragStart, "drag start"); };
            l->onDrag = [note](GameObject*, Vector2) { note(UIEventKind::Drag, "drag"); };
            l->onDragEnd = [note](GameObject*) { note(UIEventKind::DragEnd, "drag end"); };
            l->onDrop = [note](GameObject*, GameObject*) { note(UIEventKind::Drop, "drop"); };
            // Unlike press, both directions count as the same kind, so doom runs at the first of
            // them, which is the entering one.
            l->onHover = [note](GameObject*, bool on) {
                note(UIEventKind::Hover, on ? "hover" : "unhover");
            };
            l->onSelect = [note](GameObject*, bool on) {
                note(UIEventKind::Select, on ? "select" : "deselect");
            };
            l->onScroll = [note](GameObject*, float) { note(UIEventKind::Scroll, "scroll"); };
            l->onKey = [note](GameObject*, int) { note(UIEventKind::Key, "key"); };
            go->AddComponent<Recorder>()->n = n;
        }
    }

public:
    // Public, like the senders below, because the gesture table is built outside the fixture.
    static Vector2 At(float x, float y) { return Px(x, y); }
    void Send(PointerEvent e) {
        UICamera::Invalidate();
        UICamera::ProcessPointer(e);
    }
    void Down(Vector2 px) { Send({PointerEvent::Kind::Down, 0, px}); }
    void Move(Vector2 px) { Send({PointerEvent::Kind::Move, 0, px}); }
    void Up(Vector2 px) { Send({PointerEvent::Kind::Up, 0, px}); }
    void Wheel(Vector2 px) {
        PointerEvent e{PointerEvent::Kind::Scroll, 0, px};
        e.scroll = 1;
        Send(e);
    }
    void Click(Vector2 px) {
        Down(px);
        Up(px);
    }

protected:
    // The button's entries of the log.
    std::vector<std::string> Of(const std::string& name) const {
        // The space after the name is part of the prefix, so a longer name with the same start
        // does not match. "btn L:press" comes back as "L:press".
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind(name + " ", 0) == 0) out.push_back(l.substr(name.size() + 1));
        return out;
    }
};

// The full gesture that produces each kind on the button, and what the button hears of it when
// nobody destroys anything.
struct Gesture {
    UIEventKind kind;
    // Takes the fixture as an argument, because the table is built without one.
    std::function<void(Dispatch&)> run;
    // Also the source of the expected log when a handler destroys something: the test cuts it
    // after the trigger.
    std::vector<std::string> untouched;
};

// Where it can, a gesture goes on after the event it is named for. The extra events are what a
// destroyed button must not hear, so a gesture that stopped at its own event would prove less.
std::vector<Gesture> Gestures() {
    // The last point lies left of both objects and above the button, so it hits neither.
    const Vector2 onBtn = Dispatch::At(40, 0), onOther = Dispatch::At(40, 60),
                  away = Dispatch::At(0, 90);
    return {
        {UIEventKind::Press,
         [=](Dispatch& t) { t.Click(onBtn); },
         {"L:select", "R:select", "L:press", "R:press", "L:release", "R:release", "L:click",
          "R:click"}},
        {UIEventKind::Release,
         [=](Dispatch& t) { t.Click(onBtn); },
         {"L:select", "R:select", "L:press", "R:press", "L:release", "R:release", "L:click",
          "R:click"}},
        {UIEventKind::Click,
         [=](Dispatch& t) {
             Time::unscaledTime = 1;
             t.Click(onBtn);
             // Two clicks 0.1 s apart count as a double click. The time is set by hand, so the
             // result does not depend on how fast the test runs.
             Time::unscaledTime = 1.1;
             t.Click(onBtn);
         },
         {"L:select", "R:select", "L:press", "R:press", "L:release", "R:release", "L:click",
          "R:click", "L:press", "R:press", "L:release", "R:release", "L:click", "R:click",
          "L:double-click", "R:double-click"}},
        {UIEventKind::DoubleClick,
         [=](Dispatch& t) {
             Time::unscaledTime = 1;
             t.Click(onBtn);
             Time::unscaledTime = 1.1;
             t.Click(onBtn);
             // A third click soon after the double click is a plain one again, as the expected
             // list shows: it must not pair up with the second.
             Time::unscaledTime = 1.15;
             t.Click(onBtn);
         },
         {"L:select",  "R:select",  "L:press",        "R:press",        "L:release", "R:release",
          "L:click",   "R:click",   "L:press",        "R:press",        "L:release", "R:release",
          "L:click",   "R:click",   "L:double-click", "R:double-click", "L:press",   "R:press",
          "L:release", "R:release", "L:click",        "R:click"}},
        {UIEventKind::DragStart,
         [=](Dispatch& t) {
             t.Down(onBtn);
             // The first move starts the drag and already delivers a drag event; the second move
             // delivers another.
             t.Move(onBtn + Vector2(0, 30));
             t.Move(onBtn + Vector2(0, 35));
             // Released over the button itself, which therefore hears the drop of its own drag,
             // after release and drag end.
             t.Up(onBtn);
         },
         {"L:select", "R:select", "L:press", "R:press", "L:drag start", "R:drag start", "L:drag",
          "R:drag", "L:drag", "R:drag", "L:release", "R:release", "L:drag end", "R:drag end",
          "L:drop", "R:drop"}},
        {UIEventKind::Drag,
         [=](Dispatch& t) {
             t.Down(onBtn);
             t.Move(onBtn + Vector2(0, 30));
             t.Move(onBtn + Vector2(0, 35));
             t.Up(onBtn);
         },
         {"L:select", "R:select", "L:press", "R:press", "L:drag start", "R:drag start", "L:drag",
          "R:drag", "L:drag", "R:drag", "L:release", "R:release", "L:drag end", "R:drag end",
          "L:drop", "R:drop"}},
        {UIEventKind::DragEnd,
         [=](Dispatch& t) {
             t.Down(onBtn);
             t.Move(onBtn + Vector2(0, 30));
             t.Up(onBtn);
         },
         {"L:select", "R:select", "L:press", "R:press", "L:drag start", "R:drag start", "L:drag",
          "R:drag", "L:release", "R:release", "L:drag end", "R:drag end", "L:drop", "R:drop"}},
        {UIEventKind::Drop,
         [=](Dispatch& t) {
             // The drag begins on the neighbour, so the button hears nothing until the drop; the
             // click afterwards checks that it is silent once destroyed.
             t.Down(onOther);
             t.Move(onBtn);
             t.Up(onBtn);
             t.Click(onBtn);
         },
         {"L:drop", "R:drop", "L:select", "R:select", "L:press", "R:press", "L:release",
          "R:release", "L:click", "R:click"}},
        {UIEventKind::Hover,
         [=](Dispatch& t) {
             t.Move(onBtn);
             t.Move(away);
             // Coming back gives a second hover, which must be missing when the first one
             // destroyed the button.
             t.Move(onBtn);
         },
         {"L:hover", "R:hover", "L:unhover", "R:unhover", "L:hover", "R:hover"}},
        {UIEventKind::Select,
         [=](Dispatch& t) {
             t.Click(onBtn);
             // Pressing on empty space takes the selection away, which gives the button its second
             // select event.
             t.Click(away);
         },
         {"L:select", "R:select", "L:press", "R:press", "L:release", "R:release", "L:click",
          "R:click", "L:deselect", "R:deselect"}},
        {UIEventKind::Scroll,
         [=](Dispatch& t) {
             t.Wheel(onBtn);
             t.Click(onBtn);
         },
         {"L:scroll", "R:scroll", "L:select", "R:select", "L:press", "R:press", "L:release",
          "R:release", "L:click", "R:click"}},
        {UIEventKind::Key,
         [=](Dispatch& t) {
             // Keys go to the selected object, so the button has to be clicked first. The second
             // key must not arrive if the first one destroyed it.
             t.Click(onBtn);
             UICamera::ProcessKey(static_cast<int>(KeyCode::Escape));
             UICamera::ProcessKey(static_cast<int>(KeyCode::Return));
         },
         {"L:select", "R:select", "L:press", "R:press", "L:release", "R:release", "L:click",
          "R:click", "L:key", "R:key", "L:key", "R:key"}},
    };
}

TEST_F(Dispatch, EveryKindGoesToTheListenerThenTheReceivers) {
    for (const Gesture& g : Gestures()) {
        log.clear();
        Build(g.kind, [] {});
        g.run(*this);
        EXPECT_EQ(Of("btn"), g.untouched) << UIEventName(g.kind);
        // Panel and camera state must both go before the next round, or the old button would lie
        // under the new one and a selection or hover would carry over.
        scene.DestroyImmediate(panel->gameObject());
        UICamera::Reset();
    }
}

// A handler of each kind destroys its own object or the panel, at once or deferred: that
// handler is the last thing of the button to run (no receiver after it, no later event of the
// gesture), nothing else breaks, and a scroll view is never left held.
TEST_F(Dispatch, AHandlerThatDestroysItsObjectOrThePanelEndsTheEvent) {
    enum class Target { Self, Panel };
    for (const Gesture& g : Gestures()) {
        // Every gesture runs four times: own object or panel, at once or deferred. Deferred is the
        // harder case, as the object still exists while the rest of the gesture is sent.
        for (Target target : {Target::Self, Target::Panel}) {
            for (bool immediate : {true, false}) {
                std::string what = std::string(UIEventName(g.kind)) +
                                   (target == Target::Self ? ", own object" : ", panel") +
                                   (immediate ? ", at once" : ", deferred");
                log.clear();
                Build(g.kind, [this, target, immediate] {
                    // Looked up when the handler runs, through the fixture.
                    GameObject* victim = target == Target::Self ? btn : panel->gameObject();
                    if (immediate) scene.DestroyImmediate(victim);
                    else engine::Destroy(victim);
                });
                // Taken before the gesture, because the raw pointers may no longer be usable after
                // it.
                Ref<UIScrollView> keepView(view);
                Ref<GameObject> keepPanel(panel->gameObject());
                g.run(*this);
                // What the button heard is the untouched sequence up to the first handler of
                // the kind, the listener's, and nothing after it.
                std::string trigger = "L:" + std::string(UIEventName(g.kind));
                // The log written by Build says "release", whatever name the event itself goes by.
                if (g.kind == UIEventKind::Release) trigger = "L:release";
                auto& u = g.untouched;
                // The first match counts. For Drag the list is cut after the first "L:drag", so
                // neither "R:drag" nor the second drag may follow.
                auto cut = std::find(u.begin(), u.end(), trigger);
                ASSERT_NE(cut, u.end()) << what;
                std::vector<std::string> expected(u.begin(), cut + 1);
                EXPECT_EQ(Of("btn"), expected) << what;
                if (keepView) {
                    EXPECT_FALSE(keepView->isDragging()) << what;
                }
                // Carries out the deferred destruction, which nothing has done so far in this
                // test.
                if (!immediate) scene.ProcessDestroyQueue();
                if (keepPanel) scene.DestroyImmediate(keepPanel.get());
                UICamera::Reset();
            }
        }
    }
}

// A destroyed listener lets go of every handler at once (a script function among them would
// otherwise live as long as any handle to the listener).
TEST_F(Dispatch, ADestroyedListenerReleasesItsHandlers) {
    GameObject* go = Quad(root, "btn", {}, 50, 50, 0, kGrey, true)->gameObject();
    auto token = std::make_shared<int>(0);
    auto* l = UIEventListener::Get(go);
    l->onPress = [token](GameObject*, bool) {};
    // The chain copies one function into five slots, and every copy holds the token.
    l->onClick = l->onDoubleClick = l->onDragStart = l->onDragEnd =
        l->onSubmit = [token](GameObject*) {};
    l->onHover = l->onSelect = [token](GameObject*, bool) {};
    l->onDrag = [token](GameObject*, Vector2) {};
    l->onDrop = [token](GameObject*, GameObject*) {};
    l->onScroll = [token](GameObject*, float) {};
    l->onKey = [token](GameObject*, int) {};
    // Keeps the listener's memory, so the count below can drop only because destruction clears the
    // slots, not because the listener was freed.
    Ref<UIEventListener> keep(l);
    // Twelve slots and the local pointer.
    EXPECT_EQ(token.use_count(), 13);
    scene.DestroyImmediate(go);
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
