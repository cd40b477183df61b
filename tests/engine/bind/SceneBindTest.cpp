/*
 * Drives the engine from Lua scripts and compares what the scripts see with what C++ reads, for
 * objects, transforms, components, preferences, time, audio and tweens. Scripts run through Run
 * and leave their results in Lua globals, which Global and IsNil fetch. Mostly no player runs:
 * Step moves the tweens and timed destruction, and the tests empty the destroy queue by hand.
 * Because so much engine state is process-wide, the fixture resets it around each test, and tests
 * that change other globals put them back themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/bind/SceneBind.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/State.h"
#include "engine/tween/Tweening.h"

using namespace engine;

namespace {

class SceneBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        scene.MakeCurrent();
        TweenManager::Instance().Clear();
        // Stops the manager from updating on its own, so tweens move only by the amounts passed to
        // Step.
        TweenManager::Instance().autoDrive = false;
        Audio::Init(Audio::Backend::Recording);
        prefsFile = std::filesystem::temp_directory_path() /
                    ("scene-bind-prefs-" + std::to_string(::getpid()) + ".txt");
        // Removed before opening, so a file left by an earlier process with the same id cannot
        // supply values.
        std::filesystem::remove(prefsFile);
        PlayerPrefs::Open(prefsFile.string());
        state = lua::State::Create();
        lua_bind::BindScene(state->L());
        // The callback holds this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        Log::SetCapture([this](LogLevel, std::string_view text) { logged.emplace_back(text); });
    }
    void TearDown() override {
        Log::SetCapture(nullptr);
        state->Dispose();
        TweenManager::Instance().Clear();
        TweenManager::Instance().autoDrive = true;
        scene.Clear();
        Audio::Shutdown();
        // Empties the stored values as well as the file, as PlayerPrefs outlives the fixture.
        PlayerPrefs::DeleteAll();
        std::filesystem::remove(prefsFile);
    }
    // The leading "=" tells Lua to use the rest of the name as it is, so messages say "test"
    // instead of quoting the source.
    void Run(const std::string& code) { state->DoString(code, "=test"); }
    template <typename T>
    T Global(const char* name) {
        lua_State* L = state->L();
        lua_getglobal(L, name);
        // Read before the pop, while the value is still on the stack; the pop then leaves the
        // stack as it was found.
        T v = lua::Get<T>(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // A global that was never assigned reads as nil too, so a misspelt name would pass.
    bool IsNil(const char* name) {
        lua_getglobal(state->L(), name);
        bool nil = lua_isnil(state->L(), -1);
        lua_pop(state->L(), 1);
        return nil;
    }
    // Makes n separate updates instead of one long one, so callbacks fall on the step where they
    // are due. Step(6) moves 0.6 s.
    void Step(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) TweenManager::Instance().Update(dt, dt);
    }

    Scene scene;
    std::unique_ptr<lua::State> state;
    std::filesystem::path prefsFile;
    // Log texts in the order they came; tests look at the last one for the message they provoked.
    std::vector<std::string> logged;
};

}  // namespace

TEST_F(SceneBindTest, GameObjectsCreateFindParentAndDestroy) {
    Run(R"(
        hero = GameObject.New("Hero")
        local child = GameObject.New("Child")
        child.transform:SetParent(hero.transform)
        found = GameObject.Find("Hero")
        same = found == hero
        childCount = hero.transform.childCount
        childName = hero.transform:GetChild(0).name
        byPath = hero.transform:Find("Child").gameObject == child
        parentName = child.transform.parent.name
        unnamed = GameObject.New().name
        aliased = Engine.GameObject == GameObject
    )");
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_EQ(Global<int>("childCount"), 1);
    EXPECT_EQ(Global<std::string>("childName"), "Child");
    EXPECT_TRUE(Global<bool>("byPath"));
    EXPECT_EQ(Global<std::string>("parentName"), "Hero");
    EXPECT_EQ(Global<std::string>("unnamed"), "GameObject");
    EXPECT_TRUE(Global<bool>("aliased"));
    // Finds the same object from C++, which shows that the script built it in the real scene and
    // not in a copy.
    GameObject* hero = GameObject::Find("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->transform()->GetChild(0)->gameObject()->name(), "Child");

    Run(R"(
        hero:SetActive(false)
        hidden = GameObject.Find("Hero") == nil
        wasActive = hero.activeSelf
        hero:SetActive(true)
        GameObject.Destroy(hero)
        stillThere = GameObject.Find("Hero") ~= nil
    )");
    EXPECT_TRUE(Global<bool>("hidden"));
    EXPECT_FALSE(Global<bool>("wasActive"));
    EXPECT_TRUE(Global<bool>("stillThere"));  // destroyed at the end of the frame
    // Destroy from Lua only queues the object. With no player running to end the frame, the queue
    // is processed here by hand.
    scene.ProcessDestroyQueue();
    Run(R"(
        gone = GameObject.Find("Hero") == nil
        text = tostring(hero)
        ok, err = pcall(function() return hero.activeSelf end)
    )");
    EXPECT_TRUE(Global<bool>("gone"));
    // The Lua variable outlives the object: it prints as "null", and indexing it raises an error
    // that names the field.
    EXPECT_EQ(Global<std::string>("text"), "null");
    EXPECT_FALSE(Global<bool>("ok"));
    EXPECT_NE(Global<std::string>("err").find("attempt to index activeSelf on a nil value"),
              std::string::npos);
}

TEST_F(SceneBindTest, TransformValuesCrossBothWays) {
    struct Case {
        const char* prop;
        std::function<Vector3(Transform*)> read;
    };
    // Each property is written from Lua and read in C++, then read back in Lua, so a fault in one
    // direction cannot hide behind the other.
    const Case cases[] = {
        {"localPosition", [](Transform* t) { return t->localPosition(); }},
        {"position", [](Transform* t) { return t->position(); }},
        {"localScale", [](Transform* t) { return t->localScale(); }},
        {"localEulerAngles", [](Transform* t) { return t->localEulerAngles(); }},
    };
    Ref<GameObject> parent = GameObject::Create("P");
    // The offset keeps local and world values apart: a binding that mixed them up would be 100 out
    // in x.
    parent->transform()->setLocalPosition({100, 0, 0});
    Ref<GameObject> go = GameObject::Create("T");
    // False leaves the local values alone instead of keeping the world placement.
    go->transform()->SetParent(parent->transform(), false);
    lua_State* L = state->L();
    lua::Push(L, go->transform());
    lua_setglobal(L, "t");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prop);
        Run(std::string("t.") + c.prop + " = Vector3.New(10, 20, 30)");
        Vector3 v = c.read(go->transform());
        EXPECT_NEAR(v.x, 10, 1e-3);
        EXPECT_NEAR(v.y, 20, 1e-3);
        EXPECT_NEAR(v.z, 30, 1e-3);
        Run(std::string("v = t.") + c.prop);
        Vector3 back = Global<Vector3>("v");
        EXPECT_NEAR(back.x, v.x, 1e-3);
        EXPECT_NEAR(back.y, v.y, 1e-3);
    }
    // Local and world differ by the parent's offset.
    Run("t.localPosition = Vector3.New(1, 2, 3); wx = t.position.x");
    // Local 1 plus the parent's 100.
    EXPECT_NEAR(Global<float>("wx"), 101, 1e-4);
    Run("t:SetParent(nil); lx = t.localPosition.x; hasParent = t.parent ~= nil");
    EXPECT_NEAR(Global<float>("lx"), 101, 1e-4);  // world placement kept
    EXPECT_FALSE(Global<bool>("hasParent"));
    Run("t.localEulerAngles = Vector3.New(0, 0, 90); r = t.localRotation");
    Quaternion q = Global<Quaternion>("r");
    // A turn of 90 degrees about z has z = sin(45 degrees), the square root of one half.
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-4);
}

TEST_F(SceneBindTest, ComponentsByTypeName) {
    Run(R"(
        local go = GameObject.New("Speaker")
        src = go:AddComponent("AudioSource")
        again = go:GetComponent("AudioSource") == src
        tr = go:GetComponent("Transform") == go.transform
        missing = go:GetComponent("UILabel")
        unknown = go:AddComponent("NoSuchThing")
        owner = src.gameObject.name
        inChild = GameObject.New("Root")
        go.transform.parent = inChild.transform
        deep = inChild:GetComponentInChildren("AudioSource") == src
        list = #inChild:GetComponentsInChildren("AudioSource")
        asBase = go:GetComponent("Component") == go.transform
        listBase = #go:GetComponentsInChildren("Component")
    )");
    EXPECT_TRUE(Global<bool>("asBase"));  // by a bound base class's name
    // The Transform and the AudioSource of the child; the search covers the whole hierarchy below
    // it.
    EXPECT_EQ(Global<int>("listBase"), 2);
    EXPECT_TRUE(Global<bool>("again"));
    EXPECT_TRUE(Global<bool>("tr"));
    // A known type that the object lacks gives nil, and so does a name no type has; the latter is
    // also logged.
    EXPECT_TRUE(IsNil("missing"));
    EXPECT_TRUE(IsNil("unknown"));
    EXPECT_EQ(Global<std::string>("owner"), "Speaker");
    EXPECT_TRUE(Global<bool>("deep"));
    // The search from the root reaches its child, which holds the one AudioSource.
    EXPECT_EQ(Global<int>("list"), 1);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("NoSuchThing"), std::string::npos);
}

TEST_F(SceneBindTest, PlayerPrefsRoundTrip) {
    Run(R"(
        PlayerPrefs.SetInt("isPlaySound", 1)
        PlayerPrefs.SetFloat("vol", 0.5)
        PlayerPrefs.SetString("name", "hero")
        i = PlayerPrefs.GetInt("isPlaySound")
        f = PlayerPrefs.GetFloat("vol")
        s = PlayerPrefs.GetString("name")
        d = PlayerPrefs.GetInt("absent", 7)
        ds = PlayerPrefs.GetString("absent", "none")
        has = PlayerPrefs.HasKey("name")
        PlayerPrefs.DeleteKey("name")
        hasAfter = PlayerPrefs.HasKey("name")
        PlayerPrefs.Save()
    )");
    EXPECT_EQ(Global<int>("i"), 1);
    EXPECT_FLOAT_EQ(Global<float>("f"), 0.5f);
    EXPECT_EQ(Global<std::string>("s"), "hero");
    // An absent key gives the default passed with the call.
    EXPECT_EQ(Global<int>("d"), 7);
    EXPECT_EQ(Global<std::string>("ds"), "none");
    EXPECT_TRUE(Global<bool>("has"));
    EXPECT_FALSE(Global<bool>("hasAfter"));
    // What Lua stored is what the engine reads, also after a reload from the file.
    EXPECT_EQ(PlayerPrefs::GetInt("isPlaySound"), 1);
    // Reads the file again, so the value can only come from what the script's Save wrote.
    PlayerPrefs::Open(prefsFile.string());
    EXPECT_EQ(PlayerPrefs::GetInt("isPlaySound"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

TEST_F(SceneBindTest, TimeScreenAndApplication) {
    Time::frameCount = 42;
    Time::deltaTime = 0.25f;
    Application::platform = RuntimePlatform::Android;
    Run(R"(
        frames = Time.frameCount
        dt = Time.deltaTime
        Time.timeScale = 0.5
        android = Application.platform == RuntimePlatform.Android
        mobile = Application.isMobilePlatform
        Screen.sleepTimeout = SleepTimeout.NeverSleep
        ok = pcall(function() Time.deltaTime = 1 end)
    )");
    // Put back before the checks, as the platform is shared by all tests.
    Application::platform = RuntimePlatform::LinuxPlayer;
    EXPECT_EQ(Global<int>("frames"), 42);
    EXPECT_FLOAT_EQ(Global<float>("dt"), 0.25f);
    // The script's assignment reaches the engine's own variable, whereas its attempt to set
    // deltaTime fails inside pcall.
    EXPECT_FLOAT_EQ(Time::timeScale, 0.5f);
    EXPECT_TRUE(Global<bool>("android"));
    EXPECT_TRUE(Global<bool>("mobile"));
    EXPECT_EQ(Screen::sleepTimeout, Screen::NeverSleep);
    EXPECT_FALSE(Global<bool>("ok"));  // read-only
    Run("Application.Quit()");
    // Quit only raises a flag here, which is why a test can call it; the flag is lowered again for
    // the tests that follow.
    EXPECT_TRUE(Application::quitRequested);
    Application::quitRequested = false;
}

// Under a fixed frame clock (--fast) realtimeSinceStartup follows the frames; the wall clock
// reads the real time that passed, bracketed here by the test's own readings.
TEST_F(SceneBindTest, TheWallClockIsRealWhereTheFrameClockIsFixed) {
    FixedClock clock(1.0 / 60);
    Player player(scene, &clock);
    auto outerStart = std::chrono::steady_clock::now();
    Run("w0 = Time.wallTimeSinceStartup");
    // Taken after w0 and, at the other end, before w1, so this span lies inside the scripted one.
    // The outer readings enclose it, so both bounds hold on a slow machine without any tolerance.
    auto innerStart = std::chrono::steady_clock::now();
    player.RunFrames(60);
    auto innerEnd = std::chrono::steady_clock::now();
    Run("w1 = Time.wallTimeSinceStartup; r1 = Time.realtimeSinceStartup");
    auto outerEnd = std::chrono::steady_clock::now();
    using Seconds = std::chrono::duration<double>;
    double wall = Global<double>("w1") - Global<double>("w0");
    EXPECT_GE(wall, Seconds(innerEnd - innerStart).count());
    EXPECT_LE(wall, Seconds(outerEnd - outerStart).count());
    EXPECT_GT(Global<double>("w0"), 0);
    // Frame 1 starts at 0, so frame 60 starts at 59/60 s.
    EXPECT_NEAR(Global<double>("r1"), 59.0 / 60, 1e-9);  // the last frame's start
}

TEST_F(SceneBindTest, AudioSourcesFromScripts) {
    // 100 samples at 100 a second make the length of 1 s checked below.
    Ref<AudioClip> clip = AudioClip::Create("bgm", std::vector<float>(100, 0.1f), 1, 100);
    lua::Push(state->L(), clip);
    lua_setglobal(state->L(), "clip");
    Run(R"(
        local go = GameObject.New("Music")
        src = go:AddComponent("AudioSource")
        src.clip = clip
        src.loop = true
        src.volume = 0.5
        src.pitch = 1.5
        src:Play()
        playing = src.isPlaying
        length = clip.length
        shot = AudioSource.PlayClipAtPoint(clip, Vector3.New(1, 2, 3), 0.25)
    )");
    EXPECT_TRUE(Global<bool>("playing"));
    EXPECT_FLOAT_EQ(Global<float>("length"), 1.0f);
    // A reference to the recorder's list, so it would also show events added later.
    auto& events = Audio::recorder()->events;
    // One for Play and one for PlayClipAtPoint; assigning clip, loop, volume and pitch records
    // nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].clip, "bgm");
    EXPECT_EQ(events[0].object, "Music");
    EXPECT_FLOAT_EQ(events[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(events[0].pitch, 1.5f);
    EXPECT_TRUE(events[0].loop);
    // The sound at a point plays on an object of its own, apart from the "Music" source.
    EXPECT_EQ(events[1].object, "One shot audio");
    EXPECT_FLOAT_EQ(events[1].volume, 0.25f);
    Run("src:Stop(); stopped = not src.isPlaying");
    EXPECT_TRUE(Global<bool>("stopped"));
}

TEST_F(SceneBindTest, TweensAndSequencesFromScripts) {
    Run(R"(
        local Ease = Ease
        go = GameObject.New("Card")
        order = {}
        tw = go.transform:DOLocalMove(Vector3.New(10, 0, 0), 1):SetEase(Ease.Linear)
            :OnComplete(function() order[#order + 1] = "moved" end)
        local seq = Tween.Sequence()
        seq:Append(go.transform:DOScale(2, 0.5))
        seq:AppendCallback(function() order[#order + 1] = "scaled" end)
        seq:Append(go.transform:DOLocalMoveY(5, 0.5):SetEase(Ease.Linear))
        seq:OnComplete(function() order[#order + 1] = "sequence" end)
        seq:SetLoops(1, LoopType.Restart)
    )");
    // At 0.6 s the linear move has covered 6 of its 10 units, and the 0.5 s scaling that opens the
    // sequence is complete.
    Step(6);
    Run("x = go.transform.localPosition.x; s = go.transform.localScale.x");
    EXPECT_NEAR(Global<float>("x"), 6, 1e-3);
    EXPECT_NEAR(Global<float>("s"), 2, 1e-3);
    // Brings the time to 1.2 s, past the 1 s move and the sequence, whose two tweens of 0.5 s also
    // add up to 1 s.
    Step(6);
    Run(R"(
        y = go.transform.localPosition.y
        joined = table.concat(order, ",")
        alive = tw:IsActive()
    )");
    EXPECT_NEAR(Global<float>("y"), 5, 1e-3);
    // Both end on the same step; the move was made first, so it is stepped first.
    EXPECT_EQ(Global<std::string>("joined"), "scaled,moved,sequence");
    // A tween that has completed is no longer active, though the script still holds it.
    EXPECT_FALSE(Global<bool>("alive"));
}

TEST_F(SceneBindTest, PathTweenKillAndCallbackErrors) {
    Run(R"(
        go = GameObject.New("Flyer")
        local path = {Vector3.New(10, 0, 0), Vector3.New(10, 10, 0)}
        p = go.transform:DOLocalPath(path, 2, PathType.Linear,
                                     PathMode.Full3D, 10)
        p:SetEase(Ease.Linear)
        p:OnUpdate(function() error("boom") end)
    )");
    // The path is 20 units long, 10 along x and then 10 along y, and takes 2 s. After 1.5 s at an
    // even speed 15 units are done: all of x and 5 of y.
    Step(15);
    Run("pos = go.transform.localPosition");
    Vector3 pos = Global<Vector3>("pos");
    EXPECT_NEAR(pos.x, 10, 1e-3);
    EXPECT_NEAR(pos.y, 5, 1e-3);
    ASSERT_FALSE(logged.empty());  // the script error is logged, the tween goes on
    EXPECT_NE(logged.back().find("boom"), std::string::npos);
    Run(R"(
        killed = go.transform:DOKill()
        active = p:IsActive()
    )");
    // DOKill returns how many tweens it ended, here just the path.
    EXPECT_EQ(Global<int>("killed"), 1);
    EXPECT_FALSE(Global<bool>("active"));
    // Another second would have finished the path at y = 10, so an unchanged 5 shows that the kill
    // took hold.
    Step(10);
    Run("pos = go.transform.localPosition");
    EXPECT_NEAR(Global<Vector3>("pos").y, 5, 1e-3);
    // A tween on an object destroyed from Lua stops silently.
    Run(R"(
        done = false
        local t2 = GameObject.New("Gone")
        t2.transform:DOLocalMoveX(3, 1):OnComplete(function() done = true end)
        GameObject.DestroyImmediate(t2)
    )");
    // Two seconds, twice the tween's length, so a completion callback that survived the object
    // would have run.
    Step(20);
    EXPECT_FALSE(Global<bool>("done"));

    // Punches and shakes come back to where they started.
    Run(R"(
        local b = GameObject.New("Button")
        b.transform:DOPunchScale(Vector3.New(0.2, 0.2, 0), 0.5, 6, 1)
        b.transform:DOShakePosition(0.5, 3)
        button = b.transform
    )");
    // At 0.2 s of 0.5 s the shake is under way; five more steps reach 0.7 s, when both effects
    // must have ended.
    Step(2);
    Run("moved = button.localPosition.x ~= 0 or button.localPosition.y ~= 0");
    EXPECT_TRUE(Global<bool>("moved"));
    Step(5);
    Run("sx = button.localScale.x; px = button.localPosition.x");
    EXPECT_NEAR(Global<float>("sx"), 1, 1e-4);
    EXPECT_NEAR(Global<float>("px"), 0, 1e-4);

    // Destroy after a delay of game time.
    Run(R"(later = GameObject.New("Later"); GameObject.Destroy(later, 0.5))");
    // Step also counts down the delayed Destroy. At 0.4 s the object is not yet queued, so
    // processing the queue leaves it; at 0.6 s the 0.5 s delay is over and the next pass removes
    // it.
    Step(4);
    scene.ProcessDestroyQueue();
    EXPECT_NE(GameObject::Find("Later"), nullptr);
    Step(2);
    scene.ProcessDestroyQueue();
    EXPECT_EQ(GameObject::Find("Later"), nullptr);
}
