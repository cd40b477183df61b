// The toolkit as scripts see it: building UI, handlers set from Lua, values crossing over.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/asset/ComponentRegistry.h"
#include "engine/bind/SceneBind.h"
#include "engine/bind/UIBind.h"
#include "engine/lua/Binder.h"
#include "engine/lua/State.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"
#include "tests/engine/ui/UITest.h"

using namespace engine;

namespace {

// Drives the UI toolkit through Lua and checks the result from C++. A test builds objects under
// the root, runs a script through Run, feeds simulated pointer, wheel or key input, and reads what
// the script left behind through Global. Script locals end with their chunk, so whatever a later
// step or a check needs is stored in a Lua global. SetUp must have bound the scene and UI classes
// before a script runs, and TearDown disposes of the Lua state before the scene fixture goes.
class UIBind : public uitest::UIFixture {
protected:
    // Disposed of in TearDown, though the object itself stays until the next SetUp assigns a new
    // one or the fixture is destroyed.
    std::unique_ptr<lua::State> state;
    void SetUp() override {
        uitest::UIFixture::SetUp();
        // Scripts add components by name, as in AddComponent("UITexture"). This runs at every
        // SetUp, including the extra ones in the doc example test, so registering again must be
        // harmless.
        ui::RegisterComponents(ComponentRegistry::Get());
        state = lua::State::Create();
        lua_bind::BindScene(state->L());
        lua_bind::BindUI(state->L());
    }
    void TearDown() override {
        // The reverse of SetUp: Lua shuts down while the scene objects its handlers and values
        // refer to still exist.
        state->Dispose();
        uitest::UIFixture::TearDown();
    }
    // The leading "=" makes Lua use the rest of the chunk name verbatim, so script errors are
    // reported against "test".
    void Run(const std::string& code) { state->DoString(code, "=test"); }
    template <typename T>
    T Global(const char* name) {
        // The value is converted while still on the stack and then popped, which leaves the stack
        // as it was. T should own its data, as std::string does, because Lua may free the original
        // after the pop.
        lua_getglobal(state->L(), name);
        T v = lua::Get<T>(state->L(), -1);
        lua_pop(state->L(), 1);
        return v;
    }
};

// Classes no state binds, handed to a script: the error names the C++ class.
class NeverBound : public Component {
public:
    const char* TypeName() const override { return "NeverBound"; }
};
struct PlainNeverBound {
    int x = 0;
};
// An empty tag type: only its two static functions are called from Lua, and no instance is made.
struct Giver {};

// The font component of font templates, found by name; copies of an object under a parent; and
// a value of a class never bound, which names its C++ class rather than "?".
TEST_F(UIBind, FontsCopiesAndUnboundClassesFromScripts) {
    GameObject* holder = Child(root, "fontHolder");
    holder->AddComponent<UIFont>()->defaultSize = 26;
    holder->AddComponent<NeverBound>();
    Quad(root, "card", {10, 0, 0}, 30, 40, 2, {255, 0, 0, 255});
    // Two ways of handing over an unbound class, a raw component pointer and a shared_ptr to a
    // plain struct. Both calls succeed in C++ and must fail when the result is turned into a Lua
    // value.
    lua::Class<Giver>(state->L(), "Giver")
        .staticMethod("Component",
                      [this] {
                          return root->transform()
                              ->Find("fontHolder")
                              ->gameObject()
                              ->GetComponent<NeverBound>();
                      })
        .staticMethod("Plain", [] { return std::make_shared<PlainNeverBound>(); });
    // The calls expected to fail go through pcall, so the script carries on and keeps each message
    // as a string.
    Run(R"(
        local holder = GameObject.Find("fontHolder")
        local font = holder:GetComponent("UIFont")
        fontSize = font and font.defaultSize
        font.defaultSize = 28
        noFont = font.dynamicFont == nil
        local root = GameObject.Find("UI_Root")
        local copy = UITools.AddChild(holder, GameObject.Find("card"))
        copyName = copy.name
        copyParent = copy.transform.parent.name
        copyWidth = copy:GetComponent("UITexture").width
        local ok, err = pcall(UITools.AddChild, holder, nil)
        nilTemplate = tostring(err)
        ok, err = pcall(Giver.Component)
        unboundComponent = tostring(err)
        ok, err = pcall(Giver.Plain)
        unboundPlain = tostring(err)
    )");
    EXPECT_EQ(Global<int>("fontSize"), 26);
    // The script's write shows up here, so Lua held the component itself and not a copy.
    EXPECT_EQ(holder->GetComponent<UIFont>()->defaultSize, 28);
    EXPECT_TRUE(Global<bool>("noFont"));
    EXPECT_EQ(Global<std::string>("copyName"), "card(Clone)");
    EXPECT_EQ(Global<std::string>("copyParent"), "fontHolder");
    EXPECT_EQ(Global<int>("copyWidth"), 30);
    EXPECT_NE(Global<std::string>("nilTemplate").find("UITools.AddChild: the template is nil"),
              std::string::npos)
        << Global<std::string>("nilTemplate");
    // "PlainNeverBound" ends in "NeverBound", so one search text fits both messages.
    for (const char* name : {"unboundComponent", "unboundPlain"}) {
        std::string err = Global<std::string>(name);
        EXPECT_EQ(err.find("class ?"), std::string::npos) << err;
        EXPECT_NE(err.find("NeverBound is not bound in this state"), std::string::npos) << err;
    }
    // The plain struct is reported by its full C++ name, namespace included.
    EXPECT_NE(
        Global<std::string>("unboundPlain").find("class (anonymous namespace)::PlainNeverBound"),
        std::string::npos)
        << Global<std::string>("unboundPlain");
}

TEST_F(UIBind, ScriptsBuildWidgetsAndTakeEvents) {
    Run(R"(
        local root = GameObject.Find("UI_Root")
        local go = UITools.AddChild(root)
        go.name = "button"
        local tex = go:AddComponent("UITexture")
        tex.width = 80; tex.height = 40; tex.depth = 3
        tex.pivot = UIWidget.Pivot.Center
        tex.color = Color.New(1, 0, 0, 1)
        go:AddComponent("BoxCollider")
        clicks, pressed, dragged = 0, {}, 0
        local l = UIEventListener.Get(go)
        local onClick = function(g) clicks = clicks + 1; clickedName = g.name end
        l.onClick = onClick
        l.onPress = function(g, down) pressed[#pressed + 1] = down end
        l.onDrag = function(g, d) dragged = dragged + d.x end
        label = UITools.AddLabel(go)
        label.text = "[00ff00]OK[-]"
        label.fontSize = 24
        widthSeen = tex.width
        -- Reading a slot gives the very function set; an empty one is nil.
        sameHandler = l.onClick == onClick
        noHover = l.onHover == nil
    )");
    EXPECT_EQ(Global<int>("widthSeen"), 80);
    EXPECT_TRUE(Global<bool>("sameHandler"));
    EXPECT_TRUE(Global<bool>("noHover"));
    GameObject* button = root->transform()->Find("button")->gameObject();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetComponent<UITexture>()->color, Color(1, 0, 0, 1));
    // The texture was given depth 3, so a label added over it lands at 3 + 1 = 4.
    EXPECT_EQ(button->GetComponentInChildren<UILabel>()->depth(), 4) << "added above the texture";
    // The click gives one press and one release. The drag that follows gives another pair and 30
    // units of movement but no second click, hence 4 entries in pressed and clicks still at 1.
    Click(Px(0, 0));
    Down(Px(0, 0));
    Move(Px(30, 0));
    Up(Px(30, 0));
    EXPECT_EQ(Global<int>("clicks"), 1);
    EXPECT_EQ(Global<std::string>("clickedName"), "button");
    EXPECT_EQ(Global<int>("dragged"), 30);
    Run("n = #pressed; first, second = pressed[1], pressed[2]");
    EXPECT_EQ(Global<int>("n"), 4);
    EXPECT_TRUE(Global<bool>("first"));
    EXPECT_FALSE(Global<bool>("second"));
    Run("UIEventListener.Get(GameObject.Find('button')).onClick = nil");
    Click(Px(0, 0));
    EXPECT_EQ(Global<int>("clicks"), 1) << "nil clears the handler";
    // A handler set in C++ reads as a Lua function that calls it; its errors become Lua errors.
    std::vector<bool> hovers;
    // The throw comes before push_back, so the call with nil leaves hovers holding just the first
    // call's true.
    UIEventListener::Get(button)->onHover = [&](GameObject* g, bool over) {
        if (!g) throw std::runtime_error("no object");
        hovers.push_back(over);
    };
    Run(R"(
        local go = GameObject.Find('button')
        local h = UIEventListener.Get(go).onHover
        h(go, true)
        ok, err = pcall(h, nil, false)
    )");
    EXPECT_EQ(hovers, (std::vector<bool>{true}));
    EXPECT_FALSE(Global<bool>("ok"));
    EXPECT_NE(Global<std::string>("err").find("no object"), std::string::npos);
}

// The slots for drop, wheel and keys from scripts, and a script handler that closes its panel.
TEST_F(UIBind, DropScrollKeyAndClosingThePanelFromScripts) {
    GameObject* panel = Child(root, "panel");
    panel->AddComponent<UIPanel>();
    // The quads are 40 wide and centred at -50 and 50, so they cover -70 to -30 and 30 to 70. The
    // point at 0 lies in the gap between them.
    Quad(panel, "a", {-50, 0, 0}, 40, 40, 0, {9, 9, 9, 255}, true);
    Quad(panel, "b", {50, 0, 0}, 40, 40, 0, {9, 9, 9, 255}, true);
    Run(R"(
        events = {}
        local function note(s) events[#events + 1] = s end
        local a, b = GameObject.Find("a"), GameObject.Find("b")
        local lb = UIEventListener.Get(b)
        lb.onDrop = function(g, dragged) note("drop " .. g.name .. " " .. dragged.name) end
        lb.onScroll = function(g, n) note("scroll " .. n) end
        lb.onKey = function(g, k) note("key " .. tostring(k == KeyCode.Escape)) end
        local la = UIEventListener.Get(a)
        la.onPress = function(g, down)
            note("press " .. tostring(down))
            if not down and closeOnRelease then GameObject.DestroyImmediate(GameObject.Find("panel")) end
        end
        la.onClick = function() note("click a") end
        function Events() local s = table.concat(events, ","); events = {}; return s end
    )");
    // Events() joins the log and empties it, so each check sees just what happened since the one
    // before. The result passes through a global because Run returns nothing.
    auto events = [&] {
        Run("seen = Events()");
        return Global<std::string>("seen");
    };
    // A drag from a across the gap to b. The release is reported to a before the drop reaches b,
    // and a gets no click.
    Down(Px(-50, 0));
    Move(Px(0, 0));
    Move(Px(50, 0));
    Up(Px(50, 0));
    EXPECT_EQ(events(), "press true,press false,drop b a");
    Input::SimulateScroll(Px(50, 0), 2);
    Input::Flush(kH);
    EXPECT_EQ(events(), "scroll 2");
    // Clicking b first makes it the object that receives the key. It has no press or click
    // handler, so the click itself logs nothing.
    Click(Px(50, 0));
    Input::SimulateKey(KeyCode::Escape);
    Input::Flush(kH);
    EXPECT_EQ(events(), "key true");
    // The press handler reads this global when it runs. Until now it was nil, so the earlier
    // release left the panel open.
    Run("closeOnRelease = true");
    Click(Px(-50, 0));
    EXPECT_EQ(events(), "press true,press false")
        << "the panel closed in the release handler: no click";
    // b was a child of the panel, so it went too and nothing is left to hit at its place.
    EXPECT_EQ(UICamera::Raycast(Px(50, 0)), nullptr) << "the panel is gone";
}

TEST_F(UIBind, PanelsInputsAndScrollViewsFromScripts) {
    Run(R"(
        local root = GameObject.Find("UI_Root")
        local go = UITools.AddChild(root)
        local panel = go:AddComponent("UIPanel")
        panel.clipping = UIPanel.Clipping.SoftClip
        panel:SetBaseClipRegion(0, 0, 100, 200)
        moves = 0
        panel.onClipMove = function(p) moves = moves + 1; lastY = p.clipOffset.y end
        local sv = go:AddComponent("UIScrollView")
        sv.dragEffect = UIScrollView.DragEffect.None
        panel.clipOffset = Vector2.New(0, -40)
        x, y, w, h = panel:GetBaseClipRegion()
        local size = panel:GetViewSize()
        viewH = size.y
        local field = UITools.AddChild(root)
        input = field:AddComponent("UIInput")
        submitted = ""
        input.onSubmit = function() submitted = UIInput.current.value end
        input.value = "abc"
        input:Submit()
        input.validation = UIInput.Validation.Integer
        input.inputType = UIInput.InputType.Password
        input:SelectAll()
        selected = input.allSelected
        input:Insert("4x2")
        numeric = input.value
        sliced = UISprite.Type.Sliced
        local bar = UITools.AddTexture(root)
        bar.type = UITexture.Type.Filled
        bar.fillDirection = UISprite.FillDirection.Radial90
        bar.fillAmount = 0 / 0
        nanAmount = bar.fillAmount
        bar.fillAmount = 2
        bigAmount = bar.fillAmount
        fillDir = bar.fillDirection
        -- A handler that replaces itself runs to its end; the next move reaches the new one.
        once, after = 0, 0
        panel.onClipMove = function(p)
            panel.onClipMove = function() after = after + 1 end
            collectgarbage()
            once = once + 1
        end
        panel.clipOffset = Vector2.New(0, -50)
        panel.clipOffset = Vector2.New(0, -60)
        panel.onClipMove = nil
        panel.clipOffset = Vector2.New(0, -70)
        cleared = not panel.onClipMove
    )");
    // The first move runs the handler that replaces itself. It counts after a full garbage
    // collection, so the running function must stay alive though its slot already holds another.
    // The second move reaches the replacement, and the third, after nil, reaches neither.
    EXPECT_EQ(Global<int>("once"), 1);
    EXPECT_EQ(Global<int>("after"), 1);
    EXPECT_TRUE(Global<bool>("cleared"));
    // 0 / 0 is NaN, which a plain range clamp could let through; it must read back as 0, while 2
    // is cut to 1.
    EXPECT_EQ(Global<float>("nanAmount"), 0.0f);
    EXPECT_EQ(Global<float>("bigAmount"), 1.0f);
    EXPECT_EQ(Global<int>("fillDir"), 2);
    EXPECT_TRUE(Global<bool>("selected"));
    // Everything was selected, so the insert replaces "abc", and integer validation drops the x
    // from "4x2".
    EXPECT_EQ(Global<std::string>("numeric"), "42");
    // The handler was set after the clip region and replaced before the later moves, so it saw
    // just the offset of -40.
    EXPECT_EQ(Global<int>("moves"), 1);
    EXPECT_FLOAT_EQ(Global<float>("lastY"), -40);
    EXPECT_FLOAT_EQ(Global<float>("w"), 100);
    EXPECT_FLOAT_EQ(Global<float>("h"), 200);
    EXPECT_FLOAT_EQ(Global<float>("viewH"), 200);
    // Read through UIInput.current inside the handler, before the later insert changed the value.
    EXPECT_EQ(Global<std::string>("submitted"), "abc");
    EXPECT_EQ(Global<int>("sliced"), 1);
}

// The toolkit's Lua examples in docs/ui.md (blocks starting "-- toolkit example") run as they
// are written, each in a fresh state.
TEST_F(UIBind, ToolkitDocExamplesRun) {
    std::ifstream in(std::string(SHELL_SOURCE_DIR) + "/docs/ui.md");
    ASSERT_TRUE(in) << "docs/ui.md";
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    int ran = 0;
    // Adding 7 skips the opening fence, "lua" and the newline, so the code starts at its marker
    // comment. The search then resumes from the closing fence.
    for (size_t at = 0; (at = text.find("```lua\n-- toolkit example", at)) != std::string::npos;) {
        size_t begin = at + 7, end = text.find("```", begin);
        // Without a closing fence, end would be npos and the rest of the document would run as
        // Lua.
        ASSERT_NE(end, std::string::npos);
        std::string code = text.substr(begin, end - begin);
        // The first example uses the state the fixture has already set up, and the framework's own
        // TearDown closes the last one.
        if (ran++ > 0) {  // a fresh scene and state for each example
            TearDown();
            SetUp();
        }
        EXPECT_NO_THROW(Run(code)) << code;
        at = end;
    }
    // If the marker or the fence style changed, the loop would find nothing and the test would
    // pass without running an example.
    EXPECT_GE(ran, 1);
}

}  // namespace
