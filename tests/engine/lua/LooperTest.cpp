/*
 * Drives Lua frame events and coroutine waits from a player loop and checks in which frame each
 * script step happens. RunFrames advances the player on a fixed clock, the LuaLooper component
 * fires the listeners and resumes waiting coroutines, and Eval reads back what the scripts stored
 * in globals. The looper needs its state set before the frames run. The first listener counts
 * frames, and the coroutine tests record that counter to tell when a wait ended.
 */
#include <gmock/gmock.h>

#include "LuaFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/lua/Looper.h"

namespace {

using ::testing::HasSubstr;

// A fake download: done after a set number of frames.
struct FakeOp {
    bool isDone = false;
};

class LooperTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // The time values are static and outlive a test, so each one starts from a reset clock.
        engine::Time::Reset();
        go = engine::GameObject::Create("boot");
        looper = go->AddComponent<lua::LuaLooper>();
        looper->SetState(state.get());
        lua::Class<FakeOp>(L, "FakeOp").var("isDone", &FakeOp::isDone);
        // Tests change op from C++ while a coroutine waits on it, so the script has to see this
        // very object. Its class is bound first.
        lua::Push(L, &op);
        lua_setglobal(L, "op");
        // Frame counter first, so that waits can be told apart by frame number.
        Run("frame = 0; UpdateBeat:Add(function() frame = frame + 1 end)");
    }
    void TearDown() override {
        // The player and scene go first, while the Lua state that the looper was given is still
        // there.
        player.Shutdown();
        scene.Clear();
        LuaTest::TearDown();
    }
    engine::Scene scene;
    // The player refers to the scene and the clock, so both are declared before it: they are built
    // earlier and destroyed later.
    engine::FixedClock clock{0.1};
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> go;
    lua::LuaLooper* looper = nullptr;
    FakeOp op;
};

TEST_F(LooperTest, RaisesUpdateLateAndFixedEventsEachFrame) {
    Run(R"(
        calls = {update = 0, late = 0, fixed = 0}
        order = {}
        UpdateBeat:Add(function(dt) calls.update = calls.update + 1; lastDt = dt; order[#order + 1] = 'u' end)
        LateUpdateBeat:Add(function() calls.late = calls.late + 1; order[#order + 1] = 'l' end)
        FixedUpdateBeat:Add(function(fdt) calls.fixed = calls.fixed + 1; fixedDt = fdt end)
    )");
    player.RunFrames(5);
    EXPECT_EQ(Eval<int>("calls.update"), 5);
    EXPECT_EQ(Eval<int>("calls.late"), 5);
    // Five frames of 0.1 s nominally hold about 25 fixed steps; the check asks only for at least
    // one per frame.
    EXPECT_GE(Eval<int>("calls.fixed"), 5) << "0.02 s steps in 0.1 s frames";
    EXPECT_NEAR(Eval<double>("fixedDt"), 0.02, 1e-6);
    EXPECT_NEAR(Eval<double>("lastDt"), engine::Time::deltaTime, 1e-6);
    EXPECT_EQ(Eval<std::string>("table.concat(order, '', 1, 4)"), "ulul");
}

TEST_F(LooperTest, ListenersCanBeRemovedWhileFiringAndErrorsAreIsolated) {
    LogCapture log;
    Run(R"(
        hits = {}
        local obj = {name = 'panel'}
        function obj:OnUpdate() hits[#hits + 1] = self.name end
        UpdateBeat:Add(obj.OnUpdate, obj)
        UpdateBeat:Add(obj.OnUpdate, obj)  -- no duplicates
        local function once() hits[#hits + 1] = 'once'; UpdateBeat:Remove(once) end
        UpdateBeat:Add(once)
        UpdateBeat:AddListener(function() error('listener broke') end)
        UpdateBeat:Add(function() hits[#hits + 1] = 'after' end)
        panel = obj
    )");
    player.RunFrames(2);
    // In frame one "once" removes itself and "after" still runs, so neither the removal nor the
    // failing listener cuts the pass short. Frame two lacks only "once". The object added twice
    // fires once per frame.
    EXPECT_EQ(Eval<std::string>("table.concat(hits, ',')"), "panel,once,after,panel,after");
    // A failing listener stays registered, so it logs once in each of the two frames.
    EXPECT_EQ(log.Count("listener broke"), 2u);
    EXPECT_EQ(log.Count("stack traceback"), 2u);
    // Removal takes the same function and object pair that was added.
    Run("UpdateBeat:RemoveListener(panel.OnUpdate, panel); hits = {}");
    player.RunFrames(1);
    EXPECT_EQ(Eval<std::string>("table.concat(hits, ',')"), "after");
}

TEST_F(LooperTest, CoroutinesWaitForSecondsFramesAndOperations) {
    Run(R"(
        log = {}
        coroutine.start(function()
            log[#log + 1] = 'start@' .. frame
            coroutine.step()
            log[#log + 1] = 'step@' .. frame
            coroutine.step(2)
            log[#log + 1] = 'step2@' .. frame
        end)
        coroutine.start(function()
            coroutine.www(op)
            log[#log + 1] = 'www@' .. frame
        end)
        stopped = coroutine.start(function()
            coroutine.wait(0.05)
            log[#log + 1] = 'never'
        end)
        coroutine.stop(stopped)
    )");
    // Each coroutine runs at once up to its first wait, hence start@0. The single step ends in
    // frame one and the double step in frame three, where the counter still reads 2. The stopped
    // wait of 0.05 s is shorter than a frame, so it would have logged had the stop not worked.
    player.RunFrames(3);
    op.isDone = true;
    player.RunFrames(2);
    // Waits resume in the update step, before UpdateBeat counts the frame.
    EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "start@0,step@0,step2@2,www@3");
}

TEST_F(LooperTest, WaitSecondsFollowsScaledTime) {
    Run(R"(
        done = nil
        coroutine.start(function() coroutine.wait(0.35); done = frame end)
    )");
    double elapsed = 0;
    int frames = 0;
    // The limit of 20 frames turns a wait that never ends into a failed check instead of a hang.
    while (Eval<bool>("done == nil") && frames < 20) {
        player.RunFrames(1);
        elapsed += engine::Time::deltaTime;
        ++frames;
    }
    EXPECT_GE(elapsed, 0.35 - 1e-6);
    // Without the last frame the time must still be short of the wait: with 0.1 s frames, 0.4 is
    // enough and 0.3 is not.
    EXPECT_LT(elapsed - engine::Time::deltaTime, 0.35)
        << "resumed on the first frame past the wait";
    EXPECT_THAT(ErrorOf("coroutine.wait(1)"), HasSubstr("outside a coroutine"));
}

TEST_F(LooperTest, ScriptErrorsInCoroutinesAreLoggedNotThrown) {
    LogCapture log;
    // The step moves the error into a later frame, so it is raised during RunFrames and not during
    // Run. One log entry over two frames shows that the failed coroutine is not resumed again.
    Run("coroutine.start(function() coroutine.step(); error('co failed') end)");
    EXPECT_NO_THROW(player.RunFrames(2));
    EXPECT_EQ(log.Count("co failed"), 1u);
}

TEST_F(LooperTest, StopsWhenDestroyedOrTheStateIsDisposed) {
    Run("n = 0; UpdateBeat:Add(function() n = n + 1 end)");
    player.RunFrames(1);
    EXPECT_EQ(Eval<int>("n"), 1);
    engine::Scene::Current()->DestroyImmediate(looper);
    // The state and its listener still exist here; n stays at 1 because no looper fires the event.
    player.RunFrames(2);
    EXPECT_EQ(Eval<int>("n"), 1);
    auto* second = go->AddComponent<lua::LuaLooper>();
    second->SetState(state.get());
    // The second looper is still attached when its state is disposed, and later frames must pass
    // without throwing.
    state->Dispose();
    EXPECT_NO_THROW(player.RunFrames(2));
}

}  // namespace
