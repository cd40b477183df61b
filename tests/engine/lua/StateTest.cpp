/*
 * Checks how a lua::State is opened, called into and shut down, from both the script side and the
 * C++ side. The setup tests build their own state because they look at it before Start or under a
 * changed JSON limit; the others use the started state of LuaTest. Calls go out through
 * lua::Function handles, and failures come back as lua::Error with the Lua stack left balanced.
 * Handles share a link with their state, which tells them when it is gone and queues releases made
 * on other threads.
 */
#include <gmock/gmock.h>

#include <thread>

#include "LuaFixture.h"
#include "engine/core/Json.h"

namespace {

using ::testing::HasSubstr;

TEST(StateSetup, CJsonIsPreloadedBeforeAnyScriptAndNoCModulesLoad) {
    auto state = lua::State::Create();
    lua_State* L = state->L();
    state->OpenCJson();
    EXPECT_EQ(lua_gettop(L), 0);
    // require looks in _LOADED first, so an entry here before Start means a script can load the
    // module with no search.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, "cjson");
    EXPECT_TRUE(lua_istable(L, -1));
    // The index is -2 because the cjson value now lies above the _LOADED table.
    lua_getfield(L, -2, "cjson.safe");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    state->Start();
    // Stock Lua 5.1 has four package loaders, so the count of 2 asserted here, with both search
    // paths empty, pins the reduced set.
    state->DoString(R"(
        local cjson = require "cjson"
        local safe = require "cjson.safe"
        assert(cjson.encode({a = 1}) == '{"a":1}')
        local v, err = safe.decode("{bad")
        assert(v == nil and type(err) == "string", "safe decode returns nil and an error")
        assert(not pcall(cjson.decode, "{bad"), "plain decode raises")
        assert(package.cpath == "" and package.path == "")
        assert(#package.loaders == 2)
    )");
    EXPECT_THAT([&] { state->DoString("require 'socket.core'"); }, ::testing::Throws<lua::Error>());
}

// lua-cjson decodes recursively: both modules take the engine's JSON nesting limit.
TEST(StateSetup, CJsonDecodesNoDeeperThanTheJsonLimit) {
    // The limit is lowered only while the state is set up.
    engine::json::SetMaxDepth(10);
    auto state = lua::State::Create();
    state->OpenCJson();
    state->Start();
    // Restored before any decoding, so the script below passes only if the modules kept the limit
    // of 10 they took at setup: depth 10 decodes and 11 is refused. The 200000 case must be
    // stopped by the same check before recursion can exhaust the C stack.
    engine::json::SetMaxDepth(engine::json::kDefaultMaxDepth);
    state->DoString(R"(
        local cjson, safe = require "cjson", require "cjson.safe"
        local function nested(n) return string.rep("[", n) .. string.rep("]", n) end
        assert(cjson.decode(nested(10)))
        local ok, err = pcall(cjson.decode, nested(11))
        assert(not ok and err:find("too many nested"), tostring(err))
        local v, why = safe.decode(nested(200000))
        assert(v == nil and why:find("too many nested"), tostring(why))
    )");
}

TEST_F(LuaTest, ProtectedCallsCarryTracebacks) {
    Run(R"(
        function inner() error("bad thing") end
        function outer() inner() end
    )");
    lua::Function f = state->GetFunction("outer");
    ASSERT_TRUE(f);
    try {
        f.Call();
        FAIL() << "no error";
    } catch (const lua::Error& e) {
        EXPECT_EQ(e.message(), "test.lua:2: bad thing");
        EXPECT_THAT(e.traceback(), HasSubstr("stack traceback:"));
        EXPECT_THAT(e.traceback(), HasSubstr("in function 'inner'"));
        EXPECT_THAT(std::string(e.what()), HasSubstr("bad thing\nstack traceback:"));
    }
    EXPECT_EQ(lua_gettop(L), 0) << "stack restored after an error";
    // Non-string error values still give a message.
    Run("function tbl() error({}) end");
    EXPECT_THROW(state->GetFunction("tbl").Call(), lua::Error);
}

TEST_F(LuaTest, CallsTakeAndReturnValues) {
    Run(R"(
        function echo(...) return ... end
        function pair(a, b) return a + b, tostring(a) .. b end
        function count(...) return select('#', ...) end
    )");
    auto echo = state->GetFunction("echo");
    EXPECT_EQ(echo.Call<std::string>("x"), "x");
    EXPECT_EQ(echo.Call<int>(42), 42);
    EXPECT_TRUE(echo.Call<bool>(true));
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the value cannot have
    // passed through a plain Lua number.
    EXPECT_EQ(echo.Call<int64_t>(int64_t{9007199254740993}), 9007199254740993);
    // nullptr goes in as nil, and nil read back as a string gives "".
    EXPECT_EQ(echo.Call<std::string>(nullptr), "");
    // The tuple takes both return values in order: 2 + 3 is 5, and "2" joined to 3 is "23".
    auto [sum, text] = state->GetFunction("pair").Call<std::tuple<int, std::string>>(2, 3);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(text, "23");
    // select('#') counts nil too, so the nullptr argument must still fill a slot to reach 5.
    EXPECT_EQ(state->GetFunction("count").Call<int>(1, "a", false, nullptr, 2.5), 5);
    lua::Table t = state->GetTable("string");
    EXPECT_TRUE(t.Get<lua::Function>("format"));
    EXPECT_THROW(echo.Call<int>("not a number"), lua::Error);
}

TEST_F(LuaTest, DottedLookupWalksTablesAndLogsMisses) {
    Run("a = {b = {c = function() return 7 end}, n = 3}");
    LogCapture log;
    // "a.n" exists but is a number, and "a.n.c" has to step through that number; both count as
    // plain misses and do not throw.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"a.b.c", true},  {"a.b.x", false},   {"a.n", false},
                 {"a.n.c", false}, {"nothing", false}, {"print", true}};
    for (const auto& c : cases) {
        lua::Function f = state->GetFunction(c.name, true);
        EXPECT_EQ(static_cast<bool>(f), c.found) << c.name;
        EXPECT_EQ(log.Count(std::string("Lua function ") + c.name + " not found"),
                  c.found ? 0u : 1u)
            << c.name;
    }
    EXPECT_EQ(state->GetFunction("a.b.c").Call<int>(), 7);
    size_t before = log.Count();
    EXPECT_FALSE(state->GetFunction("nothing", false));
    EXPECT_EQ(log.Count(), before) << "no line without miss logging";
}

TEST_F(LuaTest, ReferencesDieWithTheState) {
    Run("function f() return 1 end; t = {}");
    lua::Function f = state->GetFunction("f");
    lua::Table t = state->GetTable("t");
    lua::Function copy = f;
    EXPECT_TRUE(f.alive() && copy.alive() && t.alive());
    // The handles outlive the state on the C++ side; they turn dead, test false and throw on use.
    state->Dispose();
    EXPECT_FALSE(f.alive());
    EXPECT_FALSE(copy);
    EXPECT_FALSE(t.alive());
    EXPECT_THROW(f.Call(), lua::Error);
    EXPECT_THROW(t.Get<int>("x"), lua::Error);
    EXPECT_FALSE(state->GetFunction("f"));
    state->Dispose();  // twice is harmless
}

TEST_F(LuaTest, ReferencesDroppedOnAnotherThreadAreReleasedOnTheMainThread) {
    // A weak-valued entry disappears once no strong reference is left, so weak[1] shows whether
    // the table is still held.
    Run("weak = setmetatable({}, {__mode = 'v'}); local t = {}; weak[1] = t; held = t");
    auto* ref = new lua::Table(state->GetTable("held"));
    // With the global cleared, the C++ handle is the only thing keeping the table alive.
    Run("held = nil; collectgarbage()");
    EXPECT_TRUE(Eval<bool>("weak[1] ~= nil"));
    // Joined at once, so the delete has finished before the queue is inspected.
    std::thread([ref] { delete ref; }).join();
    {
        std::lock_guard<std::mutex> lock(state->link()->pendingLock);
        EXPECT_EQ(state->link()->pending.size(), 1u) << "queued, not released off the main thread";
    }
    // The queued reference is dropped here, on the thread that owns the state, and the next
    // collection can then free the table.
    state->DrainReleases();
    EXPECT_TRUE(state->link()->pending.empty());
    Run("collectgarbage()");
    EXPECT_TRUE(Eval<bool>("weak[1] == nil"));
}

TEST_F(LuaTest, RequireRaisesLoadFailures) {
    try {
        state->Require("missing.module");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_THAT(e.message(), HasSubstr("module 'missing.module' not found"));
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

TEST_F(LuaTest, PrintWritesTaggedLogLinesOnePerLine) {
    std::vector<std::pair<engine::LogLevel, std::string>> lines;
    // The handler captures a local by reference, so the previous one has to be put back before the
    // test returns.
    auto previous = engine::Log::SetCapture([&](engine::LogLevel level, std::string_view text) {
        lines.emplace_back(level, std::string(text));
    });
    // A trailing newline adds no empty line, so 'a\nb\n' logs two lines, while print() with no
    // arguments still logs one empty line.
    struct Case {
        const char* code;
        std::vector<std::string> expected;
    } cases[] = {
        {"print('one', 2, nil, true)", {"lua: one\t2\tnil\ttrue"}},
        {"print('a\\nb\\n')", {"lua: a", "lua: b"}},
        {"print()", {"lua: "}},
        {"print(setmetatable({}, {__tostring = function() return 'obj' end}))", {"lua: obj"}},
    };
    for (auto& c : cases) {
        lines.clear();
        Run(c.code);
        std::vector<std::string> got;
        for (auto& [level, text] : lines) {
            EXPECT_EQ(level, engine::LogLevel::Info) << c.code;
            got.push_back(text);
        }
        EXPECT_EQ(got, c.expected) << c.code;
    }
    // A __tostring that returns something other than a string is a script error.
    EXPECT_NE(ErrorOf("print(setmetatable({}, {__tostring = function() return {} end}))"), "");
    engine::Log::SetCapture(previous);
}
