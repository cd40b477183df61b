// The animation classes as scripts see them: names, list and dictionary views, callback
// variables, overloads by argument count and the errors a script gets.
#include "engine/bind/SceneBind.h"
#include "engine/lua/State.h"
#include "shell/bind/Bind.h"
#include "tests/shell/anim/AnimTest.h"
#include "tests/support/LuaEval.h"

using namespace animtest;

namespace {

// Adds a Lua state with the animation and scene bindings to the animation fixture. Globals survive
// from one chunk to the next, which is how EFFECT, `calls` and `queue` reach later DoString and
// Eval calls; locals end with their chunk.
class AnimBindTest : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        state = lua::State::Create();
        state->Start();
        bind::BindAnim(state->L());
        engine::lua_bind::BindScene(state->L());
        // The text names b_1 before a_0, yet the tests expect a_0 at list index 0, so the order in
        // the text is not the order of the list. a_0 has three frames, and the two actions have
        // one key frame each.
        state->DoString("EFFECT = '{\"b_1\":" + Action(2, 1) + ",\"a_0\":" + Action(3, 0) + "}'");
    }
    void TearDown() override {
        // The state goes first, so that references still held by scripts are dropped before the
        // fixture takes itself down.
        state.reset();
        AnimFixture::TearDown();
    }
    // Returns the chunk's result as text. A script error comes back as text too, starting with
    // "error: ", so failures can be compared like any other result.
    std::string Eval(const std::string& code) { return testsupport::EvalLua(state->L(), code); }
    std::unique_ptr<lua::State> state;
};

// Lists count from 0 as in the bound classes, but Keys() and ToTable() return plain Lua tables
// that count from 1, hence Keys()[1] == 0 for frame 0. Effects of the same name share one cached
// list, so an action added through one shows in the other; the script removes it again before
// going on.
TEST_F(AnimBindTest, EffectDataAndItsListsAreLiveViews) {
    // replaceImage works in two ways: with actions loaded it marks the matching action at once,
    // and before that it stores the pair in replaceCache. Fms_defalut is shared by all effects; 20
    // gives a frame time of 1/20 = 0.05 s, and the script puts 30 back so that later effects keep
    // their speed.
    state->DoString(R"lua(
        local ed = EffectData.MakeUIEffect("fx/a", 12)
        assert(ed.depth == 12 and ed.fms == 30 and ed.effectJson == "fx/a_json")
        assert(ed.actionList == nil, "no list before loading")
        assert(EffectData.ResetActions(ed, EFFECT) == ed)
        local list = ed.actionList
        assert(list.Count == 2 and #list == 2)
        assert(list[0].actionName == "a_0" and list:get_Item(1).actionIndex == 1)
        assert(list[0] == ed.actionList[0], "the same action object")
        local other = EffectData.MakeUIEffect("fx/a")
        EffectData.ResetActions(other, nil)
        assert(other.actionList[1] == list[1], "the cache shares actions")
        -- No text (nil, or left out): the cached list when there is one, else the data unloaded.
        local bare = EffectData.MakeUIEffect("fx/uncached")
        assert(EffectData.ResetActions(bare, nil) == bare and bare.actionList == nil)
        assert(EffectData.ResetActions(bare) == bare and bare.actionList == nil)
        local third = EffectData.MakeUIEffect("fx/a")
        assert(EffectData.ResetActions(third) == third and third.actionList[1] == list[1])
        list:Add(AnimationAction.New())
        assert(other.actionList.Count == 3, "and the list itself")
        assert(list:Remove(list[2]) and list.Count == 2)
        local dict = list[0].frameDict
        assert(dict.Count == 3 and dict[2].frame == 2 and dict:ContainsKey(1))
        local ok, f = dict:TryGetValue(9)
        assert(ok == false and f == nil)
        assert(#dict:ToTable() == 3 and dict:Keys()[1] == 0)
        assert(list[0]:GetKeyFrameCount() == 1 and list[0]:getKeyFrameIndex() == 1)
        assert(list[0].listFrame.Count == 0)
        ed:replaceImage("b_1", "Textures/t")
        assert(list[1].isReplaceByTexture and list[1].replaceTexturePath == "Textures/t")
        local later = EffectData.MakeUIEffect("fx/later")
        later:replaceImage("x", "y")
        assert(later.replaceCache.Count == 1 and later.replaceCache[0].Key == "x" and later.replaceCache[0].Value == "y")
        later.actionList = {AnimationAction.New()}
        assert(later.actionList.Count == 1)
        later.actionList = ed.actionList
        assert(later.actionList[0] == ed.actionList[0])
        assert(EffectData.MakeFightEffect("x", true) == nil and EffectData.MakeWarcraftEffect("x", false, 1, 2, true) == nil)
        EffectData.Fms_defalut = 20
        assert(EffectData.Fms_defalut == 20 and math.abs(EffectData.getFrameTime() - 0.05) < 1e-6)
        EffectData.Fms_defalut = 30
        assert(EffectData.getKeyFrameCount(ed) == 2 and ed:getTotalKeyFrameNum() == 2)
    )lua");
    // Naming an effect does not load it: the list stays nil until ResetActions or an assignment
    // fills it.
    EXPECT_EQ(Eval("return EffectData.MakeUIEffect('x').actionList"), "nil");
}

// Key frame flags must be integers: both the boolean true and the string "1" are refused. The
// second text has frames 4 and 9, so the faulty one is reported as member 1, frame 9, which would
// expose a message that mixes up the two numbers.
TEST_F(AnimBindTest, ErrorsNameTheEffectTheActionAndTheFrame) {
    EXPECT_EQ(
        Eval("local l = EffectData.MakeUIEffect('fx/e') "
             "EffectData.ResetActions(l, '{\"k_1\":{\"0\":{\"frame\":0,\"isKeyFrame\":true}}}')"),
        "error: EffectData.ResetActions: effect \"fx/e_json\": action \"k_1\", member 0 (frame 0): "
        "\"isKeyFrame\" is not "
        "an integer");
    // The member's position and its frame number, which need not be the same.
    EXPECT_EQ(
        Eval("local l = EffectData.MakeUIEffect('fx/p') "
             "EffectData.ResetActions(l, '{\"k_1\":{\"a\":{\"frame\":4,\"isEmpty\":true},"
             "\"b\":{\"frame\":9,\"isKeyFrame\":\"1\"}}}')"),
        "error: EffectData.ResetActions: effect \"fx/p_json\": action \"k_1\", member 1 (frame 9): "
        "\"isKeyFrame\" is not an integer");
    // The name that failed above loads normally once given good text. Reading past the end of its
    // two actions raises an error instead of returning nil, unlike a Lua table.
    std::string r = Eval(
        "local ed = EffectData.MakeUIEffect('fx/e') EffectData.ResetActions(ed, EFFECT) "
        "return ed.actionList[5]");
    EXPECT_NE(r.find("index 5 is out of range of a list of 2"), std::string::npos) << r;
    // Five arguments fit no overload, and the call fails instead of dropping the surplus.
    r = Eval("return EffectData.MakeUIEffect(1, 2, 3, 4, 5)");
    EXPECT_NE(r.find("invalid arguments to method: EffectData.MakeUIEffect"), std::string::npos)
        << r;
}

// InitData takes the finish callback first and the key frame callback second. The first receives
// the queue's own object, the second the object of the action that reached its key frame, which is
// why the names in `calls` differ.
TEST_F(AnimBindTest, PlayersAndQueuesRunScriptCallbacks) {
    state->DoString(R"lua(
        local go = GameObject.New("fx")
        local q = go:AddComponent("ActionQueue")
        local ed = EffectData.MakeUIEffect("fx/lua")
        EffectData.ResetActions(ed, EFFECT)
        calls = {}
        q:InitData(function(g) calls[#calls + 1] = "done:" .. g.name end,
                   function(g) calls[#calls + 1] = "key:" .. g.name end, ed)
        assert(q.effectData == ed)
        queue = q
    )lua");
    // The players are looked at only after a frame has run. `queue` is a global so that the next
    // chunk can still reach the component.
    Frames(1);
    // A script function stored in a callback variable must read back as the same function, and nil
    // clears it. The write to isPlaying sits in pcall because it has to fail without ending the
    // chunk.
    state->DoString(R"lua(
        local q = queue
        assert(q.listPlayer.Count == 2)
        local p = q.listPlayer[0]
        assert(p.gameObject.name == "action_0" and p.depth == 30 and p.framesPerSecond == 30)
        assert(p.isPlaying and p.frames == 3 and p.action.actionName == "a_0")
        local mine = function(i) end
        p.onEnterFrame = mine
        assert(p.onEnterFrame == mine, "a script callback reads back")
        p.onEnterFrame = nil
        assert(p.onEnterFrame == nil)
        p.justAction = true
        assert(p.justAction)
        p.justAction = false
        p:resetDepth(3)
        assert(p.depth == 3)
        local ok = pcall(function() p.isPlaying = false end)
        assert(not ok, "isPlaying is read-only")
    )lua");
    // Sixty frames are ample for an effect of three frames at 30 per second. Each action reports
    // its key frame once, and the finish callback comes last.
    Frames(60);
    EXPECT_EQ(Eval("return table.concat(calls, ' ')"), "key:action_0 key:action_1 done:fx");
    // The finished effect now waits in the pool under its name, as one entry holding one object.
    EXPECT_EQ(Eval("local pool = AnimationManager.Instance.dictEffectPool "
                   "return tostring(pool:ContainsKey('fx/lua')) .. ' ' .. #pool:get_Item('fx/lua') "
                   ".. ' ' .. pool.Count"),
              "true 1 1");
    // The last argument is the base depth, and each player adds its place in the list: 40 + 1 = 41
    // for the second. Both values are read in the same chunk, with no frame in between.
    EXPECT_EQ(Eval("local q = AnimationManager.Instance:PlayEffect('fx/lua', GameObject.New('p'), "
                   "Vector3.New(1, 2, 3), "
                   "nil, nil, 40) return q.gameObject.transform.localPosition.y .. ' ' .. "
                   "q.listPlayer[1].depth"),
              "2 41");
    // No actions were ever loaded for this name, so there is nothing to play and the script gets
    // nil, not an error.
    EXPECT_EQ(
        Eval("return AnimationManager.Instance:Play(EffectData.MakeUIEffect('fx/none'), nil, nil, "
             "GameObject.New('p'), Vector2.New(0, 0))"),
        "nil");
}

// A plain Lua table may be assigned where a list is expected and then reads back as a list with
// Count. Equality means the same underlying object, so the action returned by the component equals
// the one put in. An empty component and an unknown card both give nil, and New() makes a manager
// separate from Instance.
TEST_F(AnimBindTest, CardRecordsAndComponents) {
    state->DoString(R"lua(
        local c = CardActionData.New()
        assert(c.loop == true and c.fms == 30 and c.actionData == nil)
        local f = function() end
        c.onFinish = f
        assert(c.onFinish == f)
        c.actionData = AnimationAction.New()
        c.actionData.actionName = "card_2"
        assert(c.actionData.actionName == "card_2")
        local go = GameObject.New("card")
        local m = go:AddComponent("CardActionMonobehavior")
        assert(m:GetAnimationAction() == nil)
        m.listAnimation = {c.actionData}
        assert(m:GetAnimationAction() == c.actionData and m.listAnimation.Count == 1)
        assert(AnimationManager.Instance:GetCardActionData("cards/none") == nil)
        assert(AnimationManager.New() ~= AnimationManager.Instance)
    )lua");
}

}  // namespace
