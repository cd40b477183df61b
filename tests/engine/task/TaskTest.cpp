/*
 * Drives coroutine tasks frame by frame and checks when each one resumes. A component starts a
 * task, which runs at once up to its first wait; the player's frames then resume it when what it
 * awaits has come about. The tasks append to a trace vector, mostly frame numbers, which the tests
 * compare with the expected list. Time is global state, so the fixture resets it before each test,
 * and the fixed clock of 0.1 s makes the frame numbers predictable.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// Empty: it only gives tasks an owner, whose destruction ends them.
struct Host : Component {};

// Finishes when a test calls Complete, so the test picks the moment and the thread.
struct ManualOp : AsyncOp {};

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        go = GameObject::Create("host");
        host = go->AddComponent<Host>();
    }
    // The order matters: player is built from scene and clock, so both stand before it, and they
    // outlive it because members are destroyed in reverse.
    Scene scene;
    FixedClock clock{0.1};
    Player player{scene, &clock};
    Ref<GameObject> go;
    Host* host = nullptr;
    std::vector<long> trace;  // frame numbers at which the task passed each point
};

// Records frames + 1 entries, one at the start and one after each wait. The vector is held by
// reference across the waits, so it must outlive the task.
Task WaitFrames(std::vector<long>& trace, int frames) {
    trace.push_back(Time::frameCount);
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame{};
        trace.push_back(Time::frameCount);
    }
}

TEST_F(TaskTest, RunsSynchronouslyUntilFirstWaitThenOncePerFrame) {
    host->StartCoroutine(WaitFrames(trace, 3));
    EXPECT_EQ(trace, (std::vector<long>{0}));  // before any frame ran
    // One frame more than the task needs: a finished task must add nothing.
    player.RunFrames(4);
    EXPECT_EQ(trace, (std::vector<long>{0, 1, 2, 3}));
}

TEST_F(TaskTest, NextFrameRegisteredInAFrameResumesInTheNextOne) {
    player.RunFrame();  // frame 1
    // Started between frames with frameCount at 1, so the first entry is 1 and the wait ends in
    // frame 2.
    host->StartCoroutine(WaitFrames(trace, 1));
    player.RunFrame();
    EXPECT_EQ(trace, (std::vector<long>{1, 2}));
}

Task EndOfFrameTask(std::vector<long>& trace, bool& rendered) {
    co_await NextFrame{};
    co_await EndOfFrame{};
    trace.push_back(rendered ? 1 : 0);
}

TEST_F(TaskTest, EndOfFrameResumesAfterRendering) {
    bool rendered = false;
    player.AddHook(FramePhase::Render, [&] { rendered = true; });
    // Clears the flag early in the frame, so a 1 in the trace can only come from a Render phase
    // that ran before the task resumed.
    player.AddHook(FramePhase::Input, [&] { rendered = false; });
    host->StartCoroutine(EndOfFrameTask(trace, rendered));
    player.RunFrame();
    EXPECT_EQ(trace, (std::vector<long>{1}));
}

Task WaitSeconds(std::vector<long>& trace, double s, bool real) {
    if (real) {
        co_await RealSeconds{s};
    } else {
        co_await Seconds{s};
    }
    trace.push_back(Time::frameCount);
}

TEST_F(TaskTest, SecondsFollowTheFixedClock) {
    // Step 0.1 s: frame k starts at game time 0.1*(k-1) (the first frame has no delta).
    host->StartCoroutine(WaitSeconds(trace, 0.5, false));
    // Frame 5 starts at 0.4 s, short of the 0.5 s; frame 6 starts at 0.5 s and resumes the task.
    player.RunFrames(5);
    EXPECT_TRUE(trace.empty());
    player.RunFrame();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], 6);
}

TEST_F(TaskTest, ScaledTimeStretchesSecondsButNotRealSeconds) {
    Time::timeScale = 0.5f;
    std::vector<long> real;
    host->StartCoroutine(WaitSeconds(trace, 0.3, false));
    host->StartCoroutine(WaitSeconds(real, 0.3, true));
    // At half scale a frame adds 0.05 s of game time, so 0.3 s takes about six steps after the
    // first frame, against about three in real time. Ten frames are enough for both.
    player.RunFrames(10);
    // Put back before the ASSERTs, since a failing one leaves the test at once.
    Time::timeScale = 1;
    ASSERT_EQ(real.size(), 1u);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_LT(real[0], trace[0]);
}

Task AwaitOp(std::vector<long>& trace, std::shared_ptr<ManualOp> op) {
    co_await op;
    trace.push_back(Time::frameCount);
}

TEST_F(TaskTest, CompletedOperationResumesBeforeTheNextFrame) {
    auto op = std::make_shared<ManualOp>();
    host->StartCoroutine(AwaitOp(trace, op));
    player.RunFrame();
    EXPECT_TRUE(trace.empty());
    // Completes on another thread; join makes sure that this has happened before
    // ServiceCompletions looks. That call resumes the task with frameCount still at 1 and returns
    // how many it resumed.
    std::thread([op] { op->Complete(); }).join();
    // The idle phase at the end of the next frame services it: no further frame is needed.
    int resumed = scene.tasks().ServiceCompletions();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(trace, (std::vector<long>{1}));
}

// Owns its copy of the list, so the loop's references stay valid while the task is suspended.
Task Chain(std::vector<long>& trace, std::vector<std::shared_ptr<ManualOp>> ops) {
    for (auto& op : ops) {
        co_await op;
        trace.push_back(Time::frameCount);
    }
}

TEST_F(TaskTest, ChainOfShortOperationsIsNotPacedByFrames) {
    std::vector<std::shared_ptr<ManualOp>> ops;
    for (int i = 0; i < 20; ++i) {
        ops.push_back(std::make_shared<ManualOp>());
        ops.back()->Complete();  // already done: no wait at all
    }
    // No frame is run: each wait passes straight through, so all 20 entries are there when
    // StartCoroutine returns.
    host->StartCoroutine(Chain(trace, ops));
    EXPECT_EQ(trace.size(), 20u);
}

TEST_F(TaskTest, TaskStopsWithItsDestroyedOwner) {
    TaskHandle h = host->StartCoroutine(WaitFrames(trace, 100));
    player.RunFrames(2);
    // Takes effect only at the end of the next frame, in which the task may still run, so the
    // trace is measured after that frame.
    Destroy(go.get());
    player.RunFrame();  // destroyed at this frame's end
    size_t seen = trace.size();
    player.RunFrames(3);
    EXPECT_EQ(trace.size(), seen);
    EXPECT_TRUE(h->stopped);
    EXPECT_EQ(scene.tasks().TaskCount(), 0u);
}

Task Child(std::vector<long>& trace) {
    co_await NextFrame{};
    trace.push_back(100 + Time::frameCount);
}
Task Parent(std::vector<long>& trace) {
    co_await Child(trace);
    trace.push_back(200 + Time::frameCount);
    co_await Child(trace);
    trace.push_back(200 + Time::frameCount);
}

TEST_F(TaskTest, NestedTasksResumeTheirParentWhenDone) {
    // In frame 1 the child records 101 and the parent goes on in the same frame with 201, then
    // starts a second child, which waits for frame 2. Handing back to the parent costs no frame.
    host->StartCoroutine(Parent(trace));
    player.RunFrames(3);
    EXPECT_EQ(trace, (std::vector<long>{101, 201, 102, 202}));
}

Task Throws() {
    // Waits first, so the exception is thrown while a frame resumes the task, not inside
    // StartCoroutine.
    co_await NextFrame{};
    throw std::runtime_error("boom");
}
Task WaitsOnHandle(std::vector<long>& trace, TaskHandle h) {
    co_await h;
    trace.push_back(Time::frameCount);
}

TEST_F(TaskTest, FailingTaskReportsAndReleasesItsWaiters) {
    std::string reported;
    scene.tasks().SetErrorHandler(
        [&](const std::string& name, const std::string& what) { reported = name + ":" + what; });
    TaskHandle h = host->StartCoroutine(Throws(), "Throws");
    host->StartCoroutine(WaitsOnHandle(trace, h));
    player.RunFrame();
    EXPECT_EQ(reported, "Throws:boom");
    // Failure counts as done too, and the waiter goes on in the same frame.
    EXPECT_TRUE(h->done);
    EXPECT_EQ(trace, (std::vector<long>{1}));
}

TEST_F(TaskTest, UntilPredicateIsPolledEachFrame) {
    int counter = 0;
    player.AddHook(FramePhase::Input, [&] { ++counter; });
    // Takes its data as parameters, which the coroutine keeps; captures would live in the lambda
    // object and be lost if the task outlived it.
    auto task = [](int& c, std::vector<long>& t) -> Task {
        co_await Until{[&c] { return c >= 3; }};
        t.push_back(Time::frameCount);
    };
    host->StartCoroutine(task(counter, trace));
    // The counter reaches 3 in the Input phase of frame 3, and the predicate is polled after that
    // in the same frame.
    player.RunFrames(4);
    EXPECT_EQ(trace, (std::vector<long>{3}));
}

}  // namespace

namespace {

struct StartsATask : engine::Component {
    std::vector<long>* trace = nullptr;
    void Start() override { StartCoroutine(WaitFrames(*trace, 1)); }
};

TEST_F(TaskTest, NextFrameAwaitedFromStartWaitsForTheNextFrame) {
    auto* c = go->AddComponent<StartsATask>();
    // Must be set before the first frame: Start, which uses the pointer, runs in RunFrame and not
    // in AddComponent.
    c->trace = &trace;
    player.RunFrame();
    EXPECT_EQ(trace, (std::vector<long>{1}));
    player.RunFrame();
    EXPECT_EQ(trace, (std::vector<long>{1, 2}));
}

}  // namespace
