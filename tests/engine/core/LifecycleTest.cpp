/*
 * Drives small recording components through a Scene and a Player and compares the callbacks they
 * log, in order, with an expected list. A fixture test creates an object, adds a component, runs
 * frames through the player and reads gEvents, which SetUp empties before each test. Several tests
 * clear the list again midway, so that the next comparison covers just the callbacks since that
 * point. Two further tests build their own scene, clock and player: one checks that an exception
 * in Update is logged and the frame goes on, the other that plain assets can be destroyed like
 * game objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"

using namespace engine;

namespace {

// Entries are appended in call order, so comparing the entire vector also proves that no extra
// callback ran and none ran twice.
std::vector<std::string> gEvents;

// The tag tells instances apart when several write to the same list, as pa and pb do. Focus and
// pause add their flag as a digit: OnApplicationFocus(false) logs "p.Focus0".
struct Probe : Component {
    std::string tag;
    explicit Probe(std::string t = "p") : tag(std::move(t)) {}
    void Awake() override { gEvents.push_back(tag + ".Awake"); }
    void OnEnable() override { gEvents.push_back(tag + ".OnEnable"); }
    void Start() override { gEvents.push_back(tag + ".Start"); }
    void Update() override { gEvents.push_back(tag + ".Update"); }
    void LateUpdate() override { gEvents.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { gEvents.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { gEvents.push_back(tag + ".OnDestroy"); }
    void OnApplicationFocus(bool f) override {
        gEvents.push_back(tag + ".Focus" + (f ? "1" : "0"));
    }
    void OnApplicationPause(bool p) override {
        gEvents.push_back(tag + ".Pause" + (p ? "1" : "0"));
    }
    void OnApplicationQuit() override { gEvents.push_back(tag + ".Quit"); }
};

// Attaches a second component from its own Start, as the boot component does.
struct Spawner : Component {
    void Start() override {
        // Logged before the add, because AddComponent runs the child's Awake and OnEnable before
        // it returns.
        gEvents.push_back("s.Start");
        AddComponent<Probe>("child");
    }
};

struct Receiver : Component {
    std::string got;
    std::span<const MessageEntry> Messages() const override {
        // Static because the returned span only points at the array, which must outlive the call.
        // The handler gets its target as a plain Component&; the downcast holds because Receiver
        // itself returns this table.
        static const MessageEntry t[] = {{"LoginCallback", [](Component& c, const std::string& s) {
                                              static_cast<Receiver&>(c).got = s;
                                          }}};
        return t;
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { gEvents.clear(); }
    // Declaration order matters: player takes the scene and the clock's address, so it is built
    // after both and destroyed before them. GameObject::Create takes no scene argument, so the
    // scene must already exist when a test body creates objects.
    Scene scene;
    FixedClock clock;
    Player player{scene, &clock};
};

TEST_F(LifecycleTest, AwakeAndEnableRunInsideAddStartBeforeFirstUpdate) {
    auto go = GameObject::Create("a");
    go->AddComponent<Probe>();
    // No frame has run yet, so these two can only come from AddComponent itself. Start waits for
    // the first frame and is not repeated in the second.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    player.RunFrames(2);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update",
                                                 "p.LateUpdate", "p.Update", "p.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringStartStartsInTheSameFrame) {
    auto go = GameObject::Create("boot");
    go->AddComponent<Spawner>();
    // A single frame has to be enough: the child appears while starts are being run, and its own
    // Start must still come before its first Update.
    player.RunFrame();
    std::vector<std::string> want{"s.Start",     "child.Awake",  "child.OnEnable",
                                  "child.Start", "child.Update", "child.LateUpdate"};
    EXPECT_EQ(gEvents, want);
}

TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivation) {
    auto parent = GameObject::Create("parent");
    auto child = GameObject::Create("child");
    // The child is never switched off itself; it is inactive only through this link, so the link
    // must exist before the parent is deactivated.
    child->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    child->AddComponent<Probe>();
    EXPECT_TRUE(gEvents.empty());
    player.RunFrame();
    EXPECT_TRUE(gEvents.empty());
    parent->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    // Deactivating the parent reaches the child's component at once, with no frame in between.
    // Start never appears here because no frame ran while the child was active.
    parent->SetActive(false);
    EXPECT_EQ(gEvents.back(), "p.OnDisable");
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    auto go = GameObject::Create("a");
    go->AddComponent<Probe>();
    player.RunFrame();
    gEvents.clear();
    Destroy(go.get());
    EXPECT_TRUE(go);  // still there until the frame ends
    EXPECT_TRUE(gEvents.empty());
    // Runs the end-of-frame step alone, so its effects can be checked without an Update mixed in.
    scene.ProcessDestroyQueue();
    // go was not reset, yet it tests false: the handle reports whether the object is still alive,
    // not whether it was ever set.
    EXPECT_FALSE(go);
    EXPECT_TRUE(go == nullptr);  // destroyed compares equal to null
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.OnDisable", "p.OnDestroy"}));
    EXPECT_EQ(scene.FindObject("a"), nullptr);
    gEvents.clear();
    player.RunFrame();
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(LifecycleTest, DestroyInsideUpdateStillFinishesTheFrame) {
    struct SelfDestroy : Component {
        void Update() override {
            gEvents.push_back("sd.Update");
            Destroy(gameObject());
        }
        void LateUpdate() override { gEvents.push_back("sd.LateUpdate"); }
        void OnDestroy() override { gEvents.push_back("sd.OnDestroy"); }
    };
    auto go = GameObject::Create("a");
    go->AddComponent<SelfDestroy>();
    player.RunFrames(2);
    // LateUpdate after Update shows that the object stays in the frame it was destroyed in.
    // OnDestroy closes frame one, and frame two adds nothing.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"sd.Update", "sd.LateUpdate", "sd.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyTakesChildrenAndUpdatesInCreationOrder) {
    auto a = GameObject::Create("a");
    auto b = GameObject::Create("b");
    b->transform()->SetParent(a->transform());
    a->AddComponent<Probe>("pa");
    b->AddComponent<Probe>("pb");
    player.RunFrame();
    gEvents.clear();
    player.RunFrame();
    // Each step passes over both objects before the next step begins, so pb.Update comes before
    // pa.LateUpdate.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"pa.Update", "pb.Update", "pa.LateUpdate",
                                                 "pb.LateUpdate"}));
    // Bypasses the queue, so no frame is needed. Only a is named, but b is its child and goes with
    // it, which brings the count to 0.
    scene.DestroyImmediate(a.get());
    EXPECT_FALSE(b);
    EXPECT_EQ(scene.objectCount(), 0u);
}

TEST_F(LifecycleTest, FocusAndQuitReachActiveComponents) {
    auto go = GameObject::Create("a");
    go->AddComponent<Probe>();
    player.RunFrame();
    gEvents.clear();
    player.PostFocus(false);
    player.PostPause(true);
    player.RunFrame();
    // Only a lower bound, since the frame's own steps may log after the two events; it also guards
    // the indexing below.
    ASSERT_GE(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0], "p.Focus0");
    EXPECT_EQ(gEvents[1], "p.Pause1")
        << "in the order the platform reported them, before the frame's steps";
    EXPECT_FALSE(Application::isFocused);
    EXPECT_TRUE(Application::isPaused);
    gEvents.clear();
    // Posted in the opposite order to the first round, so a fixed order by kind of event could not
    // pass both.
    player.PostPause(false);
    player.PostFocus(true);
    player.RunFrame();
    EXPECT_EQ(gEvents[0], "p.Pause0");
    EXPECT_EQ(gEvents[1], "p.Focus1");
    EXPECT_FALSE(Application::isPaused);
    gEvents.clear();
    player.Shutdown();
    // Quit alone: Shutdown does not disable or destroy the component, whose object go still holds.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Quit"}));
}

TEST_F(LifecycleTest, MessagesReachComponentsByObjectName) {
    auto go = GameObject::Create("GameManager");
    auto* r = go->AddComponent<Receiver>();
    EXPECT_TRUE(scene.SendMessage("GameManager", "LoginCallback", "ok"));
    EXPECT_EQ(r->got, "ok");
    // The result tells whether a handler was found: it is false both for an unknown message on an
    // existing object and for an unknown object.
    EXPECT_FALSE(scene.SendMessage("GameManager", "NoSuchMethod", "x"));
    EXPECT_FALSE(scene.SendMessage("Nobody", "LoginCallback", "x"));
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdateAndStartsWhenEnabled) {
    auto go = GameObject::Create("a");
    auto* p = go->AddComponent<Probe>();
    // Awake and OnEnable already ran inside the add, so disabling logs OnDisable at once. Start
    // stays pending until the first frame in which the component is enabled.
    p->setEnabled(false);
    player.RunFrame();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.OnDisable"}));
    gEvents.clear();
    p->setEnabled(true);
    player.RunFrame();
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"p.OnEnable", "p.Start", "p.Update", "p.LateUpdate"}));
}

}  // namespace

namespace {

TEST(LifecycleErrorsTest, AThrowingStepIsLoggedAndTheFrameGoesOn) {
    struct Thrower : engine::Component {
        // This name becomes the start of the logged text, "Thrower.Update failed: bad script".
        const char* TypeName() const override { return "Thrower"; }
        void Update() override { throw std::runtime_error("bad script"); }
    };
    struct Counter : engine::Component {
        int updates = 0;
        void Update() override { ++updates; }
    };
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    std::vector<std::string> errors;
    // The lambda refers to the local errors vector, so the former capture must be put back before
    // the vector dies. That happens ahead of the ASSERT, which could leave the test early.
    auto prev = engine::Log::SetCapture([&](engine::LogLevel l, std::string_view t) {
        if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
    auto go = engine::GameObject::Create("a");
    // Added before Counter, so the exception comes first in the update step; two counted updates
    // then prove the step went on. Two errors mean that the thrower was called again in the second
    // frame.
    go->AddComponent<Thrower>();
    auto* counter = go->AddComponent<Counter>();
    player.RunFrames(2);
    engine::Log::SetCapture(prev);
    EXPECT_EQ(counter->updates, 2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Thrower.Update failed: bad script");
}

}  // namespace

namespace {

TEST(LifecycleAssetsTest, DestroyingAnAssetMarksItGoneAtTheEndOfTheFrame) {
    struct Asset : engine::Object {};
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    engine::Ref<Asset> a = engine::MakeRef<Asset>();
    engine::Ref<Asset> b = engine::MakeRef<Asset>();
    // Queued like a game object: a stays valid until RunFrame reaches its end, whereas
    // DestroyImmediate below needs no frame.
    scene.Destroy(a.get());
    EXPECT_TRUE(a);
    player.RunFrame();
    EXPECT_FALSE(a);
    scene.DestroyImmediate(b.get());
    EXPECT_FALSE(b);
    EXPECT_TRUE(a == b);  // both absent
}

}  // namespace
