/*
 * Runs Lua scripts that download through WWW inside a coroutine and checks the text, byte count
 * and errors they get back. The fixture binds WWW to the Lua state and puts a looper on a scene
 * object, so each player frame lets waiting coroutines go on. A script sets the global `finished`
 * as its last step, and RunUntilFinished runs frames until it sees that. Results travel back as
 * Lua globals.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/bind/DownloadBind.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/io/Download.h"
#include "engine/lua/Looper.h"
#include "engine/task/AsyncOp.h"
#include "tests/engine/io/TestServers.h"
#include "tests/engine/lua/LuaFixture.h"

namespace {

namespace fs = std::filesystem;

class DownloadBindTest : public LuaTest {
protected:
    void SetUp() override {
        // The base must come first: the binding and the looper below need its Lua state.
        LuaTest::SetUp();
        lua::bind::BindDownload(L);
        go = engine::GameObject::Create("boot");
        go->AddComponent<lua::LuaLooper>()->SetState(state.get());
        // The process id keeps test runs side by side out of each other's files.
        dir = fs::temp_directory_path() / ("lua-www-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        player.Shutdown();
        // Clears the looper's object while the Lua state it was given still exists; the base tears
        // that state down next.
        scene.Clear();
        LuaTest::TearDown();
        fs::remove_all(dir);
    }
    // Runs frames until the script sets `finished`, waking on completions (no fixed sleeps).
    bool RunUntilFinished() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            player.RunFrames(1);
            // Comparing with true also gives a plain false while the script has not yet set the
            // variable.
            if (Eval<bool>("finished == true")) return true;
            // Sleeps until a completion wakes it, or 50 ms at most, so a missed wake delays the
            // next frame but cannot stall the loop. After 10 s in total the caller gets false.
            engine::MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                               std::chrono::milliseconds(50));
        }
        return false;
    }
    engine::Scene scene;
    engine::FixedClock clock{0.1};
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> go;
    fs::path dir;
};

TEST_F(DownloadBindTest, CoroutineWaitsForAFileRead) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // script reads it.
    std::ofstream(dir / "notice.txt") << "hello\n";
    // Passed as a global, not pasted into the script, so the path needs no Lua quoting.
    lua::Push(L, "file://" + (dir / "notice.txt").string());
    lua_setglobal(L, "okUrl");
    lua::Push(L, "file://" + (dir / "missing.txt").string());
    lua_setglobal(L, "badUrl");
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
    // Five letters and the newline.
    EXPECT_EQ(Eval<int>("len"), 6);
    EXPECT_EQ(Eval<std::string>("err"), "");
    // A failed read still resumes the coroutine; the script learns of it from the error text,
    // which is an empty string after success.
    EXPECT_NE(Eval<std::string>("badErr"), "");
    EXPECT_THAT(ErrorOf("WWW.New({})"),
                ::testing::HasSubstr("invalid arguments to ctor method: WWW.New"));
}

// A script's download ends on its own when the server trickles: the download limits the shell
// sets from its settings (download.low_speed_limit, .low_speed_time, .deadline) hold for WWW
// as for the update. Before, a byte now and then kept `coroutine.www` waiting for ever.
TEST_F(DownloadBindTest, ATricklingServerEndsTheDownloadWithAnError) {
    testsupport::WriteFile(dir / "notice.txt", std::string(1000, 'n'));
    testsupport::ContentServer server(dir.string());
    ASSERT_TRUE(server.running());
    server.SetRules(R"({"notice.txt": {"mode": "trickle", "interval": 0.2}})");
    // The defaults are shared by the whole process, so they are kept here to be put back.
    engine::Download::Options previous = engine::Download::DefaultOptions();
    engine::Download::Options o = previous;
    o.lowSpeedLimit = 100;
    // Fewer than about 50 bytes in half a second is too slow. The short window makes the download
    // fail well within the 10 s that RunUntilFinished allows.
    o.lowSpeedTime = 0.5;
    // Set before the script creates its WWW, which takes its limits from these defaults.
    engine::Download::SetDefaultOptions(o);
    lua::Push(L, server.url() + "/notice.txt");
    lua_setglobal(L, "url");
    Run(R"(
finished = false
coroutine.start(function()
    local www = WWW.New(url)
    coroutine.www(www)  -- back once the download ended, well or not
    if www.error ~= "" then
        failure = www.error  -- "slower than 100 bytes/s over 0.5 s: http://..."
    end
    www:Dispose()
    finished = true
end)
)");
    // Kept in a variable so that the defaults are restored before the assertion, which would leave
    // the test at once on failure.
    bool finished = RunUntilFinished();
    engine::Download::SetDefaultOptions(previous);
    ASSERT_TRUE(finished);
    EXPECT_THAT(Eval<std::string>("failure"),
                ::testing::HasSubstr("slower than 100 bytes/s over 0.5 s: " + server.url()));
}

}  // namespace
