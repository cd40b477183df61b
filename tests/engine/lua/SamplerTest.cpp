#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "LuaFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/lua/Sampler.h"

namespace {

// Runs `step` in Update, as the scene's components call into the scripts.
struct Stepper : engine::Component {
    std::function<void()> step;
    void Update() override {
        if (step) step();
    }
};

// Host work that takes well over a sampling interval on any machine, without sleeping.
void Burn() {
    volatile double x = 1;
    for (int i = 0; i < 3000000; ++i) x = x * 1.0000001 + 1e-9;
}

class SamplerTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        engine::Time::Reset();
        path = (std::filesystem::temp_directory_path() /
                ("sampler-test-" + std::to_string(getpid()) + ".json"))
                   .string();
        std::string error;
        ASSERT_TRUE(engine::profile::StartTrace(path, {}, &error)) << error;
        stepper = engine::GameObject::Create("s")->AddComponent<Stepper>();
        // Each in a chunk of its own: a function the host calls has no caller to name it, and
        // is known by its chunk and line ("tiny.lua:1").
        state->DoString("function tiny() return 1 end", "@tiny.lua");
        state->DoString(R"(function hot(n)
                local s = 0
                for i = 1, n do s = s + math.sin(i) * math.cos(i) end
                return s
            end)",
                        "@hot.lua");
        tiny = state->GetFunction("tiny");
        hot = state->GetFunction("hot");
    }
    void TearDown() override {
        engine::profile::StopTrace();
        lua::Sampler::Forget(L);
        scene.Clear();
        std::filesystem::remove(path);
        LuaTest::TearDown();
    }
    // Sample counts by stack ("a;b;c"), after the trace is finished.
    std::map<std::string, int> Stacks() {
        engine::profile::StopTrace();
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        rapidjson::Document d;
        d.Parse(s.str().c_str());
        std::map<std::string, int> out;
        if (d.HasParseError()) {
            ADD_FAILURE() << "the trace is not JSON";
            return out;
        }
        const auto& frames = d["stackFrames"];
        for (const auto& smp : d["samples"].GetArray()) {
            std::string id = smp["sf"].GetString(), stack;
            while (!id.empty()) {
                const auto& f = frames[id.c_str()];
                stack = f["name"].GetString() + (stack.empty() ? "" : ";" + stack);
                id = f.HasMember("parent") ? f["parent"].GetString() : "";
            }
            out[stack] += smp["weight"].GetInt();
        }
        return out;
    }

    std::string path;
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player{scene, &clock};
    Stepper* stepper = nullptr;
    lua::Function tiny, hot;
};

// A script that runs long is sampled with its own name on the stack, root first.
TEST_F(SamplerTest, SamplesNameTheScriptFunctionsThatRun) {
    stepper->step = [&] {
        lua::Sampler::Sync(L);
        hot.Call(300000);
    };
    player.RunFrames(4);
    EXPECT_TRUE(lua::Sampler::running());
    long kept = lua::Sampler::kept();
    auto stacks = Stacks();
    int inHot = 0;
    for (auto& [stack, n] : stacks)
        if (stack.rfind("hot.lua:", 0) == 0) inHot += n;
    EXPECT_GE(inHot, 10) << "four frames of a loop much longer than the interval";
    EXPECT_GE(kept, inHot);
}

// The timer fires while host code runs, and LuaJIT takes that sample at the next script
// instruction: each call into Lua after host work would be charged the host's time. The first
// instruction after a HostCall opens is an empty chunk's, whose samples are dropped.
TEST_F(SamplerTest, TimeSpentInTheHostIsNotChargedToTheNextScript) {
    stepper->step = [&] {
        lua::Sampler::Sync(L);
        Burn();
        tiny.Call();
    };
    player.RunFrames(20);
    long dropped = lua::Sampler::dropped();
    auto stacks = Stacks();
    int inTiny = 0;
    for (auto& [stack, n] : stacks)
        if (stack.rfind("tiny.lua:", 0) == 0) inTiny += n;
    EXPECT_GT(dropped, 0) << "the host's samples were taken and dropped";
    // Charged with the host's time, tiny() would have one sample a frame; its own few
    // instructions are almost never caught by the timer.
    EXPECT_LE(inTiny, 3);
}

// Host code that a script calls, and that calls back into Lua, is charged to that script (under
// the C function's name), not to the callback.
TEST_F(SamplerTest, HostCodeCalledFromAScriptIsChargedToThatScript) {
    lua_pushcfunction(L, [](lua_State* L) -> int {
        Burn();
        lua_getglobal(L, "tiny");
        lua::Function f(L, -1);
        lua_pop(L, 1);
        f.Call();
        return 0;
    });
    lua_setglobal(L, "native");
    state->DoString("function caller() native() end", "@caller.lua");
    lua::Function caller = state->GetFunction("caller");
    stepper->step = [&] {
        lua::Sampler::Sync(L);
        caller.Call();
    };
    player.RunFrames(10);
    auto stacks = Stacks();
    int inCaller = 0, inTiny = 0;
    for (auto& [stack, n] : stacks) {
        if (stack.find("tiny.lua:") != std::string::npos) inTiny += n;
        else if (stack.rfind("caller.lua:", 0) == 0) inCaller += n;
    }
    EXPECT_GE(inCaller, 5);
    EXPECT_LE(inTiny, 3);
}

// Outside the trace's frames nothing samples: the profiler's timer is stopped.
TEST_F(SamplerTest, StopsWithTheTrace) {
    stepper->step = [&] { lua::Sampler::Sync(L); };
    player.RunFrame();
    EXPECT_TRUE(lua::Sampler::running());
    engine::profile::StopTrace();
    engine::profile::SetOverlay(true);  // armed, but no trace to sample for
    player.RunFrame();
    EXPECT_FALSE(lua::Sampler::running());
    engine::profile::SetOverlay(false);
}

}  // namespace
