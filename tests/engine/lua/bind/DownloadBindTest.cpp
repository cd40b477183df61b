/*
 * Runs a script coroutine that waits on WWW requests for local files while the test steps the
 * player frame by frame. A LuaLooper on a scene object ties the Lua state to those frames, so the
 * coroutine resumes as frames run and finally sets the global the test polls for.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/Looper.h"
#include "engine/lua/bind/DownloadBind.h"
#include "engine/task/AsyncOp.h"
#include "tests/engine/lua/LuaFixture.h"

namespace {

namespace fs = std::filesystem;

class DownloadBindTest : public LuaTest {
protected:
    void SetUp() override {
        // The base comes first because the binding needs its open L.
        LuaTest::SetUp();
        lua::bind::BindDownload(L);
        go = engine::GameObject::Create("boot");
        go->AddComponent<lua::LuaLooper>()->SetState(state.get());
        // The process id keeps test processes running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("lua-www-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The looper holds a plain pointer to the state, so the player and scene are taken down
        // before the base class destroys it.
        player.Shutdown();
        scene.Clear();
        LuaTest::TearDown();
        fs::remove_all(dir);
    }
    // Runs frames until the script sets `finished`, waking on completions (no fixed sleeps).
    bool RunUntilFinished() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            player.RunFrames(1);
            if (Eval<bool>("finished == true")) return true;
            // The 50 ms cap keeps frames coming even when no completion wakes the wait.
            engine::MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                               std::chrono::milliseconds(50));
        }
        return false;
    }
    engine::Scene scene;
    engine::FixedClock clock{0.1};
    // Members are built in order of declaration, so this must follow the scene and clock it is
    // given.
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> go;
    fs::path dir;
};

TEST_F(DownloadBindTest, CoroutineWaitsForAFileRead) {
    std::ofstream(dir / "notice.txt") << "hello\n";
    lua::Push(L, "file://" + (dir / "notice.txt").string());
    lua_setglobal(L, "okUrl");
    lua::Push(L, "file://" + (dir / "missing.txt").string());
    lua_setglobal(L, "badUrl");
    // The results are globals, not locals, so they can still be read once the coroutine has ended.
    // A missing file must come back as a non-empty error on the request, letting the coroutine
    // carry on to its last line.
    Run(R"(
        finished = false
        coroutine.start(function()
            local www = WWW.New(okUrl)
            coroutine.www(www)
            text, len, err = www.text, www.bytes.Length, www.error
            local bad = WWW.New(badUrl)
            coroutine.www(bad)
            badErr = bad.error
            www:Dispose(); bad:Dispose()
            finished = true
        end)
    )");
    ASSERT_TRUE(RunUntilFinished());
    EXPECT_EQ(Eval<std::string>("text"), "hello\n");
    EXPECT_EQ(Eval<int>("len"), 6);
    EXPECT_EQ(Eval<std::string>("err"), "");
    EXPECT_NE(Eval<std::string>("badErr"), "");
    EXPECT_THAT(ErrorOf("WWW.New({})"),
                ::testing::HasSubstr("invalid arguments to ctor method: WWW.New"));
}

}  // namespace
