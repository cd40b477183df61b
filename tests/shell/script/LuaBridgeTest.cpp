/*
 * Exercises the bridge that forwards component lifecycle steps, control events and direct calls to
 * Lua tables. The harness script stands in for the game's scripts: createBehaviour makes numbered
 * instances, and BehaviourCall records what arrives, so most checks compare one text of recorded
 * calls. A test sets up a bridge on an inactive object, activates it and runs frames, then reads
 * the record back through EvalLua. The bridge keeps looked-up dispatch functions in static
 * storage, so it must be cleared when the Lua state or those functions change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIToggle.h"
#include "shell/env/Logger.h"
#include "shell/script/LuaBaseGUI.h"
#include "shell/script/LuaBridgeBehaviour.h"
#include "shell/script/ScriptRegistry.h"
#include "tests/support/LuaEval.h"
#include "tests/support/LuaHost.h"

using namespace engine;
using LuaBridge::LuaBridgeBehaviour;
using LuaBridge::LuaBridgeValues;
using testsupport::EvalLua;

namespace {

// The scripts' side of the bridge: instances are tables; every dispatch is recorded as
// "name/instance id/argument count" in `calls`.
constexpr const char* kHarness = R"(
calls, created = {}, 0
function createBehaviour(bridge)
    created = created + 1
    if notATable then return 42 end
    return { id = created, class = bridge.LuaClass, root = bridge.LuaClassRoot }
end
local function record(inst, name, n, args)
    calls[#calls + 1] = { text = name .. "/" .. (inst and inst.id or "nil") .. "/" .. n, args = args }
end
BehaviourCall = {}
function BehaviourCall.Call(inst, name)
    record(inst, name, 0)
    if name == "Boom" or name == failOn then error("boom in " .. name) end
    if name == "Answer" then return 42 end
end
function BehaviourCall.CallArgs(inst, name, ...)
    local n = select("#", ...)
    record(inst, name, n, { ... })
    return n
end
function callsText()
    local t = {}
    for i, c in ipairs(calls) do t[i] = c.text end
    return table.concat(t, ",")
end
function main() end
)";

class LuaBridgeTest : public ::testing::Test {
protected:
    // Clearing on both sides keeps functions looked up in one test's Lua state from being used in
    // the next. TearDown runs while the host still exists.
    void SetUp() override { LuaBridgeBehaviour::Clear(); }
    void TearDown() override { LuaBridgeBehaviour::Clear(); }
    std::string Calls() { return EvalLua(host.L(), "return callsText()"); }
    // Empties the record but leaves the created counter alone, so instance ids go on rising within
    // a test.
    void ResetCalls() { host.Run("calls = {}"); }

    // A bridge on an inactive object, so that its template fields are set before Awake.
    template <typename T>
    T* Dormant(const std::string& mask) {
        // The local reference ends with this function; the tests rely on the scene to keep the
        // object. Scripts find it by the name Panel.
        auto go = GameObject::Create("Panel");
        go->SetActive(false);
        T* b = go->AddComponent<T>();
        b->setEventMaskText(mask);
        return b;
    }

    // Loads the harness before a test body runs, and supplies the player whose frames drive Start
    // and delayed destruction.
    testsupport::LuaHost host{kHarness, "luabridge"};
};

TEST_F(LuaBridgeTest, MaskTextChoosesWhichLifecycleStepsReachLua) {
    // 2097152 is 0x200000, the OnEnable bit, and 16252928 is 0xF80000, the five lifecycle bits
    // together. Text that isn't a number, a negative number and 4294967296, one past 32 bits, all
    // count as 0, while surrounding blanks are accepted. Dispose arrives whatever the mask says,
    // with nil when no step created an instance.
    struct Case {
        std::string mask;
        std::string calls;  // after activation, one frame, deactivation and destruction
    } cases[] = {
        {"2097152", "OnEnable/1/0,Dispose/1/0"},
        {"16252928", "Awake/1/0,OnEnable/1/0,Start/1/0,OnDisable/1/0,OnDestroy/1/0,Dispose/1/0"},
        {"0", "Dispose/nil/0"},
        {"", "Dispose/nil/0"},
        {"enable", "Dispose/nil/0"},
        {"-2097152", "Dispose/nil/0"},
        {"4294967296", "Dispose/nil/0"},
        {" 4194304 ", "Start/1/0,Dispose/1/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mask \"" + c.mask + "\"");
        // Resets the counter as well as the record, so that the instance is number 1 in each row.
        host.Run("calls, created = {}, 0");
        auto* b = Dormant<LuaBridgeBehaviour>(c.mask);
        GameObject* go = b->gameObject();
        go->SetActive(true);
        // Start isn't called on activation; it comes with the first frame.
        host.player.RunFrame();
        go->SetActive(false);
        Destroy(go);
        // Destroy takes effect during a frame, so without this one OnDestroy and Dispose would be
        // missing from the record.
        host.player.RunFrame();
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(LuaBridgeTest, SettingEventsStoresDecimalTextAndReadsBack) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    b->gameObject()->SetActive(true);
    // Setting the bits rewrites the text: 0x400000 becomes 4194304. The two are views of one mask,
    // so unreadable text below brings the bits back to 0.
    b->setEvents(0x400000);
    EXPECT_EQ(b->Events(), 0x400000u);
    EXPECT_EQ(b->eventMaskText(), "4194304");
    EXPECT_TRUE(b->CallEnabled("Start"));
    EXPECT_FALSE(b->CallEnabled("Awake"));
    b->setEventMaskText("not a number");
    EXPECT_EQ(b->Events(), 0u);
    // The script sets the mask through the property and sees the result at once, both as a number
    // and through CallEnabled.
    EXPECT_EQ(
        EvalLua(host.L(),
                "local go = GameObject.Find('Panel') "
                "local b = go:GetComponent('LuaBridgeBehaviour') "
                "b.Events = 2097152 return b.Events .. ':' .. tostring(b:CallEnabled('OnEnable'))"),
        "2097152:true");
}

TEST_F(LuaBridgeTest, DerivedClassesSeeInheritedMethodIds) {
    // The ids are the mask bits, found although LuaBaseGUI inherits the methods. Methods that
    // aren't lifecycle steps give 0.
    auto* gui = Dormant<LuaBaseGUI>("");
    EXPECT_EQ(gui->GetMethodID("Awake"), 0x800000u);
    EXPECT_EQ(gui->GetMethodID("OnDestroy"), 0x80000u);
    EXPECT_EQ(gui->GetMethodID("BindLua"), 0u);
    EXPECT_EQ(gui->GetMethodID("Dispose"), 0u);
    // Held by reference so that the next check can compare addresses and prove that a second
    // request returns the same map.
    const auto& map = LuaBridgeBehaviour::GetMethodsMap(LuaBaseGUI::BridgeClassInfo());
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(&map,
              &LuaBridgeBehaviour::GetMethodsMap(LuaBaseGUI::BridgeClassInfo()));  // built once
    EXPECT_EQ(EvalLua(host.L(),
                      "local m = LuaBridge.LuaBridgeBehaviour.GetMethodsMap('LuaBaseGUI') "
                      "return m.Awake .. ',' .. m.Start .. ',' .. m.OnEnable .. ',' .. m.OnDisable "
                      ".. ',' .. m.OnDestroy"),
              "8388608,4194304,2097152,1048576,524288");
    // An unknown class name raises in Lua, and EvalLua hands that back as text. A result of 0 from
    // rfind with position 0 means the text starts with the prefix.
    EXPECT_EQ(EvalLua(host.L(), "return LuaBridge.LuaBridgeBehaviour.GetMethodsMap('Nope')")
                  .rfind("error:", 0),
              0u);
}

TEST_F(LuaBridgeTest, BaseGuiFlagsForwardWithoutTheMask) {
    auto* gui = Dormant<LuaBaseGUI>("0");
    // The flags are set before activation because Awake runs at that moment. With a mask of 0, the
    // flagged steps are forwarded and the others stay silent.
    gui->onAwake = true;
    gui->onDestroy = true;
    gui->gameObject()->SetActive(true);
    host.player.RunFrame();
    Destroy(gui->gameObject());
    host.player.RunFrame();
    EXPECT_EQ(Calls(), "Awake/1/0,OnDestroy/1/0,Dispose/1/0");
}

// Both destroy steps (the mask's and the panel flag's) release the instance when the script's
// "OnDestroy" fails.
TEST_F(LuaBridgeTest, FailingOnDestroyStillDisposes) {
    struct Case {
        const char* label;
        bool gui;
    };
    for (const Case& c : {Case{"mask", false}, Case{"panel flag", true}}) {
        SCOPED_TRACE(c.label);
        ResetCalls();
        // The harness records a call before it raises, so OnDestroy still appears in the record
        // although it fails.
        host.Run("failOn = 'OnDestroy'");
        LuaBridgeBehaviour* b = nullptr;
        if (c.gui) {
            auto* gui = Dormant<LuaBaseGUI>("0");
            gui->onDestroy = true;
            b = gui;
        } else {
            // 524288 is 0x80000, the OnDestroy bit, so this row takes the mask's route instead of
            // the flag's.
            b = Dormant<LuaBridgeBehaviour>("524288");
        }
        b->gameObject()->SetActive(true);
        host.player.RunFrame();
        // Asking for the instance also creates it if no step has done so yet; Dispose below must
        // then carry its id and not nil.
        ASSERT_TRUE(b->LuaInstance().alive());
        std::vector<std::string> errors;
        // The capture writes into a local vector, so the previous one has to be put back before
        // this pass of the loop ends.
        auto previous = engine::Log::SetCapture([&](engine::LogLevel level, std::string_view text) {
            if (level == engine::LogLevel::Error) errors.emplace_back(text);
        });
        Destroy(b->gameObject());
        host.player.RunFrame();
        engine::Log::SetCapture(previous);
        // The ids are 1 and then 2 because ResetCalls doesn't restart the counter. Dispose must
        // follow the failed step.
        EXPECT_EQ(Calls(), "OnDestroy/" + std::string(c.gui ? "2" : "1") + "/0,Dispose/" +
                               (c.gui ? "2" : "1") + "/0");
        bool reported = false;
        for (auto& e : errors) reported |= e.find("boom in OnDestroy") != std::string::npos;
        EXPECT_TRUE(reported);
        host.Run("failOn = nil");
    }
}

TEST_F(LuaBridgeTest, BindLuaKeepsALivingInstanceAndCallsAwakeAgain) {
    auto* gui = Dormant<LuaBaseGUI>("");
    gui->gameObject()->SetActive(true);
    lua::Table first = gui->LuaInstance();
    ASSERT_TRUE(first.alive());
    // An instance already exists, so BindLua keeps it instead of making another, calls its Awake
    // and turns on the other step flags.
    gui->BindLua("ui/panels", "BagPanel");
    EXPECT_TRUE(gui->LuaInstance() == first);
    EXPECT_EQ(Calls(), "Awake/1/0");
    EXPECT_TRUE(gui->onEnable && gui->onDisable && gui->onStart);
    EXPECT_EQ(EvalLua(host.L(), "return created"), "1");

    // On a fresh component the class and folder reach createBehaviour.
    auto* fresh = Dormant<LuaBaseGUI>("");
    fresh->gameObject()->SetActive(true);
    // Nothing has created an instance here yet. The class and folder must be set before BindLua
    // creates one, because the harness copies them inside createBehaviour.
    fresh->BindLua("ui/panels", "ShopPanel");
    EXPECT_EQ(fresh->LuaInstance().Get<std::string>("class"), "ShopPanel");
    EXPECT_EQ(fresh->LuaInstance().Get<std::string>("root"), "ui/panels");
}

TEST_F(LuaBridgeTest, DestroyingANeverCreatedInstanceDisposesNil) {
    auto go = GameObject::Create("Cell");
    // The object is active and no mask is set, so its lifecycle steps call nothing and no instance
    // is made. Destroying it must not create one just to dispose of it.
    go->AddComponent<LuaBridgeBehaviour>();
    Destroy(go.get());
    host.player.RunFrame();
    EXPECT_EQ(Calls(), "Dispose/nil/0");
    EXPECT_EQ(EvalLua(host.L(), "return created"), "0");
}

TEST_F(LuaBridgeTest, ArrayFormPassesOneListAndSpreadFormSeparateArguments) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    GameObject* go = b->gameObject();
    go->SetActive(true);
    // The two values arrive as one list, hence an argument count of 1 and a list of length 2.
    // CallArgs returns that count, which is the number checked below.
    LuaBridge::BridgeValue r = b->CallLuaFunction("OnButtonClick", {go, go->name()});
    EXPECT_EQ(Calls(), "OnButtonClick/1/1");
    EXPECT_EQ(EvalLua(host.L(),
                      "local a = calls[1].args[1] return #a .. ':' .. a[1].name .. ':' .. a[2]"),
              "2:Panel:Panel");
    EXPECT_EQ(r.luaType(), LUA_TNUMBER);  // the first result comes back

    ResetCalls();
    // The void form spreads its values, so the script receives two separate arguments.
    b->CallLuaFunctionVoid("SetDataIndex", {3, 1});
    EXPECT_EQ(Calls(), "SetDataIndex/1/2");
    EXPECT_EQ(EvalLua(host.L(), "local a = calls[1].args return a[1] .. ',' .. a[2]"), "3,1");

    // The same two forms from a script.
    ResetCalls();
    EXPECT_EQ(EvalLua(host.L(),
                      "local b = GameObject.Find('Panel'):GetComponent('LuaBridgeBehaviour') "
                      "b:CallLuaFunctionVoid('SetDataIndex', {7, 2, 'x'}) "
                      "return b:CallLuaFunction('OnToggle', {b, 'Panel', true})"),
              "1");
    EXPECT_EQ(Calls(), "SetDataIndex/1/3,OnToggle/1/1");
    EXPECT_EQ(EvalLua(host.L(), "return #calls[1].args .. tostring(calls[2].args[1][3])"), "3true");
}

// Method names reach the scripts exactly, whatever mix of names the bridges call in turn, and
// in a new Lua state too (names kept from an old state mean nothing there).
TEST_F(LuaBridgeTest, EveryCallReachesTheScriptsUnderItsOwnName) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    b->gameObject()->SetActive(true);
    ResetCalls();
    // The last name differs from the first in its final letter alone, so a lookup that compared
    // just length or beginning would mix them up.
    const std::vector<std::string> names = {"SetDataIndex", "OnA", "OnB",         "OnC",
                                            "OnD",          "OnE", "SetDataIndeX"};
    std::string want;
    // The stride is 1, 2 and then 3. Since 7 is prime, each round still visits every name, in a
    // new order: the second goes 0, 2, 4, 6, 1, 3, 5.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < names.size(); ++i) {
            // Rotating through more names than are kept, with repeats in between.
            const std::string& n = names[(i * (round + 1)) % names.size()];
            b->CallLuaFunctionVoid(n, {1});
            // Without arguments the call goes through the other dispatch function, so both are
            // tried with the same name in turn.
            b->CallLuaFunctionVoid(n, {});
            want += (want.empty() ? "" : ",") + n + "/1/1," + n + "/1/0";
        }
    EXPECT_EQ(Calls(), want);

    // The first host is still alive, but the bridge made next must send its calls to the new
    // state.
    testsupport::LuaHost other{kHarness, "luabridge-other"};
    auto* c = Dormant<LuaBridgeBehaviour>("");
    c->gameObject()->SetActive(true);
    c->CallLuaFunctionVoid("SetDataIndex", {2, 3});
    EXPECT_EQ(EvalLua(other.L(), "return callsText()"), "SetDataIndex/1/2");
}

// A control bridge as a game would make one: the handlers forward through the array form.
class ControlBridge : public LuaBridge::IntractiveLuaBehaviour {};

TEST_F(LuaBridgeTest, ControlHandlersForwardTheControlItsNameAndItsValue) {
    auto go = GameObject::Create("btnOk");
    auto* b = go->AddComponent<ControlBridge>();
    auto* input = go->AddComponent<UIInput>();
    // The two input handlers take no value parameter; they read it from the control, so it is set
    // first.
    input->setValue("typed");
    b->BridgeButtonClick(go.get());
    b->BridgeSliderChange(input, 0.25f);
    b->BridgeOnToggle(input, true);
    b->BridgeOnScroll(input, 0.5f);
    b->BridgeOnInputEndEdit(input);
    b->BridgeOnInputChange(input);
    // A custom call passes no list, which is why its count is 0 where the handlers have 1.
    b->BridgeCallCustom("Refresh");
    EXPECT_EQ(Calls(),
              "OnButtonClick/1/1,OnSliderChange/1/1,OnToggle/1/1,OnScroll/1/1,OnInputEndEdit/1/1,"
              "OnInputChange/1/1,Refresh/1/0");
    // Reads each forwarded list as control, name and value. A click has no value, so its third
    // place is nil; 0.25 and 0.5 are exact in binary and print without rounding noise.
    EXPECT_EQ(EvalLua(host.L(),
                      "local t = {} for i = 1, 6 do local a = calls[i].args[1] "
                      "t[i] = a[1].gameObject.name .. '|' .. a[2] .. '|' .. tostring(a[3]) end "
                      "return table.concat(t, ';')"),
              "btnOk|btnOk|nil;btnOk|btnOk|0.25;btnOk|btnOk|true;btnOk|btnOk|0.5;btnOk|btnOk|typed;"
              "btnOk|btnOk|typed");
    // The same control passed twice must compare equal in Lua, so that scripts can recognise it.
    EXPECT_EQ(EvalLua(host.L(), "return tostring(calls[2].args[1][1] == calls[6].args[1][1])"),
              "true");
    EXPECT_EQ(b->GetMethodID("Start"), LuaBridgeBehaviour::kStart);
}

// The toolkit's controls below a control bridge, once connected, report their changes to it.
TEST_F(LuaBridgeTest, ConnectedControlsReportTheirChanges) {
    auto panel = GameObject::Create("Settings");
    auto* b = panel->AddComponent<ControlBridge>();
    // Parents the new object under the panel, since ConnectControls looks at what lies below the
    // bridge.
    auto child = [&](const char* name) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(panel->transform(), false);
        return go;
    };
    auto* slider = child("volume")->AddComponent<UISlider>();
    auto* toggle = child("mute")->AddComponent<UIToggle>();
    auto* button = child("ok")->AddComponent<UIButton>();
    // The controls have to exist by now. The reset that follows drops whatever connecting may have
    // recorded.
    b->ConnectControls();
    ResetCalls();
    slider->setValue(0.5f);
    toggle->Set(true);
    button->OnClick();
    EXPECT_EQ(Calls(), "OnSliderChange/1/1,OnToggle/1/1,OnButtonClick/1/1");
    EXPECT_EQ(EvalLua(host.L(),
                      "local t = {} for i = 1, 3 do local a = calls[i].args[1] "
                      "t[i] = a[2] .. '=' .. tostring(a[3]) end return table.concat(t, ';')"),
              "volume=0.5;mute=true;ok=nil");
    // A destroyed bridge hears nothing more.
    DestroyImmediate(b);
    // Destroying the bridge records its own Dispose, which must not be mistaken for a control
    // event. The slider itself still works.
    ResetCalls();
    slider->setValue(0.25f);
    EXPECT_EQ(Calls(), "");
}

TEST_F(LuaBridgeTest, FirstResultOfCallCrossesBack) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    b->gameObject()->SetActive(true);
    // The harness returns 42 for this name. The type is checked before the value is read, because
    // the read below is dereferenced.
    LuaBridge::BridgeValue r = b->CallLuaFunction("Answer");
    ASSERT_EQ(r.luaType(), LUA_TNUMBER);
    EXPECT_EQ(*r.get<double>(), 42);
    EXPECT_EQ(EvalLua(host.L(),
                      "return "
                      "GameObject.Find('Panel'):GetComponent('LuaBridgeBehaviour'):CallLuaFunction("
                      "'Answer')"),
              "42");
    EXPECT_TRUE(b->CallLuaFunction("Nothing").isNil());  // nil gives an empty value
}

TEST_F(LuaBridgeTest, ScriptErrorsReachTheCallerWithTraceback) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    b->gameObject()->SetActive(true);
    try {
        b->CallLuaFunction("Boom");
        // Reached just when the call returns normally, which would mean the script's error had
        // been swallowed.
        FAIL() << "no error";
    } catch (const lua::Error& e) {
        EXPECT_NE(e.message().find("boom in Boom"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    // From a script: a Lua error at the call.
    EXPECT_NE(
        EvalLua(
            host.L(),
            "return GameObject.Find('Panel'):GetComponent('LuaBridgeBehaviour'):CallLua('Boom')")
            .find("boom in Boom"),
        std::string::npos);
}

TEST_F(LuaBridgeTest, ErrorInALifecycleStepIsLoggedWithTracebackAndTheFrameGoesOn) {
    // This replacement raises for Start and returns nothing for other steps, so the Dispose at the
    // end of the test stays quiet.
    host.Run(
        "function BehaviourCall.Call(inst, name) if name == 'Start' then error('bad start') end "
        "end");
    // Without this, a dispatch function looked up earlier could be called instead of the
    // replacement.
    LuaBridgeBehaviour::Clear();
    std::vector<std::string> errors;
    auto prev = Log::SetCapture([&](LogLevel l, std::string_view t) {
        if (l == LogLevel::Error) errors.emplace_back(t);
    });
    auto* b = Dormant<LuaBridgeBehaviour>("4194304");
    b->gameObject()->SetActive(true);
    host.player.RunFrame();
    // The second frame shows that the failed Start neither stops the player nor is tried again; a
    // repeat would log a second error.
    host.player.RunFrame();
    Log::SetCapture(prev);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("bad start"), std::string::npos);
    EXPECT_NE(errors[0].find("stack traceback"), std::string::npos);
}

TEST_F(LuaBridgeTest, MissingDispatchFunctionIsLookedUpOnceUntilClear) {
    host.Run("BehaviourCall = nil");
    // Forgets functions found earlier, so that the next call has to look for the dispatcher and
    // fail.
    LuaBridgeBehaviour::Clear();
    std::vector<std::string> lines;
    auto prev = Log::SetCapture([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    auto* b = Dormant<LuaBridgeBehaviour>("");
    EXPECT_TRUE(b->CallLuaFunction("Answer").isNil());
    EXPECT_TRUE(b->CallLuaFunction("Answer").isNil());
    host.Run(std::string(kHarness));  // the dispatcher appears: still cached as missing
    EXPECT_TRUE(b->CallLuaFunction("Answer").isNil());
    Log::SetCapture(prev);
    // Three calls went through, yet the message appears once: the failed lookup is remembered even
    // after the harness has been loaded again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("BehaviourCall.Call not found") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(EvalLua(host.L(), "return created"),
              "0");  // no instance made for a missing dispatcher
    // Clearing drops the remembered failure, so the next call finds the function and gets its
    // number back.
    LuaBridgeBehaviour::Clear();
    EXPECT_EQ(b->CallLuaFunction("Answer").luaType(), LUA_TNUMBER);
}

TEST_F(LuaBridgeTest, CreateBehaviourAskingForTheInstanceItMakesGetsNil) {
    // Wraps the harness function to read the bridge's instance while that instance is being made.
    // The answer must be nil; starting another creation there would recurse.
    host.Run(
        "local make = createBehaviour "
        "function createBehaviour(b) seen = tostring(b.LuaInstance) return make(b) end");
    auto* b = Dormant<LuaBridgeBehaviour>("");
    // Asking for the instance is what triggers its creation. The counter of 1 shows that the inner
    // request made no second one.
    EXPECT_TRUE(b->LuaInstance().alive());
    EXPECT_EQ(EvalLua(host.L(), "return seen .. ':' .. created"), "nil:1");
}

TEST_F(LuaBridgeTest, CreateBehaviourMissingOrNotATable) {
    auto* b = Dormant<LuaBridgeBehaviour>("");
    // The harness now returns 42 instead of a table. That leaves the bridge without an instance,
    // but the call is still dispatched, with nil in its place.
    host.Run("notATable = true");
    b->CallLuaFunction("Answer");
    EXPECT_FALSE(b->LuaInstance().alive());
    EXPECT_EQ(Calls(), "Answer/nil/0");

    host.Run("createBehaviour = nil");
    // With no living instance the bridge tries to create one again at the next call, and a missing
    // createBehaviour is an error for the caller.
    EXPECT_THROW(b->CallLuaFunction("Answer"), lua::Error);
}

TEST_F(LuaBridgeTest, BridgeValuesLookUpReplaceAndDispose) {
    auto a = GameObject::Create("A");
    auto c = GameObject::Create("C");
    // Three parallel arrays: names, values and types. A null value is a valid field, so field b
    // exists from the start and can be set later.
    LuaBridgeValues v({"a", "b"}, {a.get(), nullptr}, {"GameObject", "GameObject"});
    EXPECT_EQ(v.Get("a"), a.get());
    EXPECT_EQ(v.Get("zz"), nullptr);
    v.Set("b", c.get());
    EXPECT_EQ(v.Get("b"), c.get());

    // The message goes through the switchable logger, so without this no line would be captured.
    Logger::enable = true;
    std::vector<std::string> lines;
    auto prev = Log::SetCapture([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    // Setting an unknown name reports it and adds nothing; the field count stays at 2.
    v.Set("zz", c.get());
    Log::SetCapture(prev);
    Logger::enable = false;
    EXPECT_EQ(v.GetFieldCount(), 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Error] no field founded:zz.");

    // Afterwards the object is empty but can still be asked, like the one a script makes with New
    // below.
    v.Dispose();
    EXPECT_EQ(v.GetFieldCount(), 0);
    EXPECT_FALSE(v.Contains("a"));
    EXPECT_EQ(
        EvalLua(host.L(),
                "local v = LuaBridge.LuaBridgeValues.New() "
                "return v:GetFieldCount() .. tostring(v:Get('x')) .. tostring(v:Contains('x'))"),
        "0nilfalse");
}

TEST_F(LuaBridgeTest, TemplateFieldsLoadFromJson) {
    auto& reg = ComponentRegistry::Get();
    // Instantiate finds component types by name, so the UI and script types must be registered
    // before the prefab is used.
    ui::RegisterComponents(reg);
    RegisterScriptComponents(reg);
    // Each value is a path from the prefab's root, and the type beside it says what to fetch
    // there. The empty path means the root itself, and null gives a field that exists but points
    // to nothing.
    auto prefab = Prefab::FromJson("BagPanel", R"({
        "name": "BagPanel", "active": true,
        "components": [{"type": "LuaBaseGUI", "__luaClass": "BagPanel", "__luaClassRoot": "ui/bag",
                        "__eventMaskString": "2097152", "__jsonParam": {"tab": 2}, "onAwake": true,
                        "__bridgeValues": {"_fields": ["title", "close", "self", "widget", "none"],
                                           "_types": ["UILabel", "GameObject", "Transform", "UIWidget", "GameObject"],
                                           "_values": ["Frame/title", "Frame/close", "", "Frame/title", null]}}],
        "children": [{"name": "Frame", "children": [
            {"name": "title", "components": [{"type": "UILabel", "text": "Bag"}]},
            {"name": "close"}]}]})");
    std::string error;
    auto go = Instantiate(*prefab, nullptr, &error);
    ASSERT_TRUE(go) << error;
    auto* gui = go->GetComponent<LuaBaseGUI>();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->LuaClass(), "BagPanel");
    EXPECT_EQ(gui->LuaClassRoot(), "ui/bag");
    EXPECT_EQ(gui->Events(), 0x200000u);
    // The object comes back as JSON text without the blanks of the source.
    EXPECT_EQ(gui->JsonParam(), R"({"tab":2})");
    EXPECT_TRUE(gui->onAwake);
    LuaBridgeValues& v = gui->GetLuaBridgeValues();
    ASSERT_EQ(v.GetFieldCount(), 5);
    // One label was asked for as UILabel and as UIWidget, and both fields must lead to the same
    // component.
    EXPECT_EQ(v.Get("widget"), v.Get("title"));
    // Contains tells a null field from an unknown name, which Get alone can't, as it returns null
    // for both.
    EXPECT_TRUE(v.Contains("none"));
    EXPECT_EQ(v.Get("none"), nullptr);
    EXPECT_EQ(v.Get("title"),
              go->transform()->Find("Frame/title")->gameObject()->GetComponent<UILabel>());
    EXPECT_EQ(v.Get("close"), go->transform()->Find("Frame/close")->gameObject());
    EXPECT_EQ(v.Get("self"), go->transform());
    // Awake (flag) and OnEnable (mask) ran when the copy woke.
    EXPECT_EQ(Calls(), "Awake/1/0,OnEnable/1/0");
    EXPECT_EQ(EvalLua(host.L(),
                      "local g = GameObject.Find('BagPanel(Clone)'):GetComponent('LuaBaseGUI') "
                      "return g.LuaBridgeValues:Get('title').text .. ':' .. g.JsonParam .. ':' .. "
                      "g.LuaInstance.id"),
              R"(Bag:{"tab":2}:1)");

    // A copy of the live object keeps the fields, with references mapped into the copy.
    auto copy = Instantiate(*go, nullptr, &error);
    ASSERT_TRUE(copy) << error;
    auto* gui2 = copy->GetComponent<LuaBaseGUI>();
    // The reference must lead to the copy's own child; pointing back at the original would tie the
    // two panels together.
    EXPECT_EQ(gui2->GetLuaBridgeValues().Get("close"),
              copy->transform()->Find("Frame/close")->gameObject());

    // Mismatched arrays fail the copy, naming the field.
    auto bad = Prefab::FromJson("Bad", R"({"name": "Bad", "components": [{"type": "LuaBaseGUI",
        "__bridgeValues": {"_fields": ["a"], "_types": [], "_values": []}}]})");
    // One name stands against no types and no values, so no object is returned and the error text
    // names the field.
    EXPECT_FALSE(Instantiate(*bad, nullptr, &error));
    EXPECT_NE(error.find("__bridgeValues"), std::string::npos);
}

}  // namespace
