// The debugger against a client on another thread, as an editor drives it: the scripts run on
// the test's thread and stop in breakpoints, steps and errors while the client asks for the
// stack, scopes and variables, evaluates and lets them go on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/lua/Binder.h"
#include "engine/lua/State.h"
#include "engine/lua/debug/Debugger.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;
using lua::debug::Channel;

namespace {

// Both ends of an in-process connection: the debugger's Channel, and the client's calls.
class Pipe : public Channel {
public:
    // Returns false when nothing arrived within timeoutMs; with 0 it just looks and does not wait.
    // An empty string in the queue is reported as Connected, anything else as Message.
    bool Receive(Event& e, std::string& body, int timeoutMs) override {
        std::unique_lock lock(mu_);
        // Both directions share one condition variable, so a wake-up may be meant for the client.
        // The predicate goes back to waiting until something is queued for the debugger.
        if (toDebugger_.empty() && timeoutMs > 0)
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return !toDebugger_.empty(); });
        if (toDebugger_.empty()) return false;
        // The event kind is read from the text before the next line moves that text away.
        e = toDebugger_.front().empty() ? Event::Connected : Event::Message;
        body = std::move(toDebugger_.front());
        toDebugger_.pop_front();
        return true;
    }
    void Send(std::string body) override {
        std::lock_guard lock(mu_);
        toClient_.push_back(std::move(body));
        // notify_all, because the debugger and the client may wait on the same variable and waking
        // just one could pick the wrong side.
        cv_.notify_all();
    }

    // Client side. A new client (an empty message stands for its connection).
    void Connect() {
        std::lock_guard lock(mu_);
        toDebugger_.push_back("");
        cv_.notify_all();
    }
    // A request and its response (every event before it is kept for WaitEvent).
    rapidjson::Document Request(const std::string& command, const std::string& args = "{}") {
        int seq;
        {
            // The block releases the lock before Take locks the same mutex, which is not
            // recursive.
            std::lock_guard lock(mu_);
            seq = seq_++;
            toDebugger_.push_back("{\"seq\":" + std::to_string(seq) +
                                  ",\"type\":\"request\",\"command\":\"" + command +
                                  "\",\"arguments\":" + args + "}");
            cv_.notify_all();
        }
        return Take([&](const rapidjson::Document& d) {
            return d["type"] == "response" && d["request_seq"].GetInt() == seq;
        });
    }
    // May return at once with an event that came in while an earlier request was waiting. A
    // returned event is used up, so two stops need two calls.
    rapidjson::Document WaitEvent(const std::string& name) {
        return Take([&](const rapidjson::Document& d) {
            return d["type"] == "event" && d["event"] == name.c_str();
        });
    }
    // Does not wait, so call it when the conversation is over. The events stay stored, and a
    // second call would return the same lines again.
    std::vector<std::string> Outputs() {
        std::vector<std::string> out;
        std::lock_guard lock(mu_);
        for (auto& m : toClient_) events_.push_back(m);
        toClient_.clear();
        for (auto& e : events_) {
            rapidjson::Document d;
            d.Parse(e.c_str());
            if (d["type"] == "event" && d["event"] == "output")
                out.push_back(d["body"]["output"].GetString());
        }
        return out;
    }

private:
    // Returns the first message that satisfies the match. Events it passes over are kept in order
    // for later calls, while other responses are thrown away, which suits a client that has one
    // request open at a time.
    template <typename Match>
    rapidjson::Document Take(Match match) {
        std::unique_lock lock(mu_);
        // One deadline for the whole call; unrelated messages do not extend it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // Events seen earlier first, then what arrives.
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                rapidjson::Document d;
                d.Parse(it->c_str());
                if (match(d)) {
                    // Parse copied the strings into the document, so it stays valid when the
                    // stored text is erased.
                    events_.erase(it);
                    return d;
                }
            }
            while (!toClient_.empty()) {
                std::string m = std::move(toClient_.front());
                toClient_.pop_front();
                rapidjson::Document d;
                d.Parse(m.c_str());
                if (match(d)) return d;
                if (d["type"] == "event") events_.push_back(m);
            }
            // The lock is held from the scan up to this wait, so a message cannot slip in between
            // unnoticed. A spurious wake-up just repeats the scan.
            if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
                rapidjson::Document none;
                none.Parse("{\"type\":\"timeout\",\"success\":false}");
                return none;
            }
        }
    }

    // Guards both queues, the kept events and the request counter.
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> toDebugger_, toClient_;
    std::vector<std::string> events_;
    int seq_ = 1;
};

// The class bound for the scripts. The default values are what the client must see before it
// changes something.
struct Widget {
    int width = 10;
    std::string name = "okButton";
};

// A missing string becomes readable text in the failed comparison, where GetString would stop on
// an assertion.
std::string Str(const rapidjson::Value& v) {
    return v.IsString() ? v.GetString() : "<not a string>";
}

// Two threads take part: the test's thread runs the scripts and the debugger, and `client` plays
// the editor. Results the client writes into a test's locals are to be read after joining it. Each
// stop needs a "continue" from the conversation, or the scripts stay where they are.
class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("dbgtest-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "mods");
        auto loader = std::make_shared<lua::Loader>();
        // The folder itself is the search path, so the file mods/adder.lua is required as
        // "mods.adder".
        loader->AddSearchPath(dir.string());
        state = lua::State::Create(loader);
        lua::debug::DebuggerHost host;
        host.whileStopped = [] { return true; };
        // The same folder the loader searches: breakpoints arrive with full paths, while scripts
        // name their modules relative to it.
        host.sourceRoots = [this] { return std::vector<std::string>{dir.string()}; };
        debugger = std::make_unique<lua::debug::Debugger>(pipe, host);
        // Attached before the state starts and before a test loads a module.
        debugger->Attach(state->L());
        state->Start();
        lua::Class<Widget>(state->L(), "Widget")
            .ctor<>()
            .var("width", &Widget::width)
            .var("name", [](const Widget& w) { return w.name; });
    }
    void TearDown() override {
        // A test that failed early may not have joined, and destroying a running std::thread would
        // end the process. The thread also uses the pipe and the fixture, so it has to finish
        // before they go.
        if (client.joinable()) client.join();
        // Detach needs the Lua state alive, so the debugger leaves first and the state is closed
        // after it.
        debugger->Detach(state->L());
        debugger.reset();
        state.reset();
        fs::remove_all(dir);
    }
    // Returns the full path, which is the form setBreakpoints is given. The folder "mods" must
    // exist already; SetUp makes it.
    std::string Write(const std::string& rel, const std::string& code) {
        fs::path p = dir / rel;
        std::ofstream(p) << code;
        return p.string();
    }
    // The client's opening, then `conversation` on its own thread; the scripts wait for it.
    void Client(const std::string& breakpoints, const std::string& filters,
                std::function<void(Pipe&)> conversation) {
        pipe.Connect();
        debugger->Poll();  // the new client starts from nothing
        // Strings and conversation are captured by value because the thread goes on after this
        // function has returned.
        client = std::thread([this, breakpoints, filters, conversation] {
            pipe.Request("initialize", "{\"linesStartAt1\":true}");
            pipe.Request("attach");
            if (!breakpoints.empty()) {
                auto r = pipe.Request("setBreakpoints", breakpoints);
                // Keeps the line the debugger answered for the first breakpoint, which differs
                // from the requested one when that line has no code.
                lastBreakpoints = r["body"]["breakpoints"][0]["line"].GetInt();
            }
            // Sent even when there are no filters: the empty list asks for no stops on errors.
            pipe.Request("setExceptionBreakpoints", "{\"filters\":[" + filters + "]}");
            pipe.Request("configurationDone");
            conversation(pipe);
        });
        debugger->WaitForConfiguration();
    }
    // `list` is a comma-separated run of JSON objects. The path is inserted without escaping.
    std::string Breakpoints(const std::string& path, const std::string& list) {
        return "{\"source\":{\"path\":\"" + path + "\"},\"breakpoints\":[" + list + "]}";
    }
    // The top frame of the stopped thread: its line and id.
    static std::pair<int, int> Top(Pipe& p, int thread = 1) {
        auto st = p.Request("stackTrace", "{\"threadId\":" + std::to_string(thread) + "}");
        auto& f = st["body"]["stackFrames"][0];
        return {f["line"].GetInt(), f["id"].GetInt()};
    }
    // The variables reference of the scope `index` (0 locals, 1 upvalues) of frame `frame`.
    static int ScopeRef(Pipe& p, int frame, int index) {
        auto sc = p.Request("scopes", "{\"frameId\":" + std::to_string(frame) + "}");
        return sc["body"]["scopes"][index]["variablesReference"].GetInt();
    }
    // name -> value of the scope `index` of frame `frame`.
    static std::map<std::string, std::string> Scope(Pipe& p, int frame, int index) {
        int ref = ScopeRef(p, frame, index);
        auto vars = p.Request("variables", "{\"variablesReference\":" + std::to_string(ref) + "}");
        std::map<std::string, std::string> out;
        for (auto& v : vars["body"]["variables"].GetArray()) out[Str(v["name"])] = Str(v["value"]);
        return out;
    }
    // The expression goes into the JSON as it is, so quotes in it must be escaped by the caller. A
    // refused expression comes back as text starting with "error: ", which makes the reason
    // visible in a comparison.
    static std::string Eval(Pipe& p, int frame, const std::string& expr,
                            const char* context = "watch") {
        auto r = p.Request("evaluate", "{\"expression\":\"" + expr +
                                           "\",\"frameId\":" + std::to_string(frame) +
                                           ",\"context\":\"" + context + "\"}");
        return r["success"].GetBool() ? Str(r["body"]["result"]) : "error: " + Str(r["message"]);
    }

    fs::path dir;
    // Declared before the debugger that is built on it, so it is destroyed after it.
    Pipe pipe;
    std::unique_ptr<lua::State> state;
    std::unique_ptr<lua::debug::Debugger> debugger;
    std::thread client;
    int lastBreakpoints = 0;
    testsupport::LogCapture log;
};

constexpr const char* kAdder = R"(local M = {}
local counter = 10
function M.add(x, y)
    local sum = x + y
    counter = counter + sum
    return sum
end
function M.counter() return counter end
return M
)";

constexpr const char* kCaller = R"(local adder = require "mods.adder"

local function run()
    local r = adder.add(1, 2)
    return r * 2
end
return { run = run }
)";

}  // namespace

// A breakpoint, step in across the module boundary, locals and upvalues, evaluate that
// assigns a local (the scripts then see the new value), step over, step out.
TEST_F(DebuggerTest, StopsStepsAcrossModulesAndWritesLocalsBack) {
    std::string adder = Write("mods/adder.lua", kAdder);
    std::string caller = Write("mods/caller.lua", kCaller);
    std::vector<std::string> trail;
    Client(Breakpoints(caller, "{\"line\":4}"), "", [&](Pipe& p) {
        auto stop = p.WaitEvent("stopped");
        trail.push_back(Str(stop["body"]["reason"]) + "@" + std::to_string(Top(p).first));
        p.Request("stepIn", "{\"threadId\":1}");
        p.WaitEvent("stopped");
        auto [line, frame] = Top(p);
        trail.push_back("in@" + std::to_string(line));
        auto locals = Scope(p, frame, 0);
        trail.push_back("x=" + locals["x"] + " y=" + locals["y"]);
        trail.push_back("counter=" + Scope(p, frame, 1)["counter"]);
        p.Request("next", "{\"threadId\":1}");
        p.WaitEvent("stopped");
        std::tie(line, frame) = Top(p);
        trail.push_back("next@" + std::to_string(line) + " sum=" + Eval(p, frame, "sum * 10"));
        // Changes the live local. The callee then returns 7 instead of 3, the caller's r becomes
        // 7, and run returns 7 * 2 = 14.
        Eval(p, frame, "sum = 7", "repl");
        p.Request("stepOut", "{\"threadId\":1}");
        p.WaitEvent("stopped");
        std::tie(line, frame) = Top(p);
        trail.push_back("out@" + std::to_string(line) + " r=" + Eval(p, frame, "r"));
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("result = require('mods.caller').run()", "=test");
    lua_getglobal(state->L(), "result");
    EXPECT_EQ(lua_tointeger(state->L(), -1), 14);  // r became 7 in the callee
    lua_pop(state->L(), 1);
    // The client appends to the trail, so it is compared after the thread has ended.
    client.join();
    EXPECT_EQ(trail, (std::vector<std::string>{"breakpoint@4", "in@4", "x=1 y=2", "counter=10",
                                               "next@5 sum=30", "out@5 r=7"}));
    (void)adder;
}

// Conditions, hit counts and log messages, and a breakpoint on a line without code moving to
// the next line that has some.
TEST_F(DebuggerTest, ConditionsHitCountsLogPointsAndMovedLines) {
    std::string loop = Write("mods/loop.lua", R"(local M = {}
function M.loop(n)
    local total = 0
    for i = 1, n do
        total = total + i
        local twice = i * 2

        local s = tostring(twice)
    end
    return total
end
return M
)");
    std::vector<std::string> stops;
    int moved = 0;
    Client(Breakpoints(loop,
                       "{\"line\":5,\"condition\":\"i == 4\"},"
                       "{\"line\":6,\"hitCondition\":\"== 3\"},"
                       "{\"line\":7,\"logMessage\":\"i={i} total={total}\"}"),
           "", [&](Pipe& p) {
               for (int k = 0; k < 2; ++k) {
                   p.WaitEvent("stopped");
                   auto [line, frame] = Top(p);
                   stops.push_back(std::to_string(line) + ":i=" + Eval(p, frame, "i"));
                   p.Request("continue", "{\"threadId\":1}");
               }
           });
    // May be read before the join, since the client stored it before configurationDone, which
    // Client waited for.
    moved = lastBreakpoints;
    state->DoString("require('mods.loop').loop(5)", "=test");
    client.join();
    EXPECT_EQ(stops, (std::vector<std::string>{"6:i=3", "5:i=4"}));
    std::vector<std::string> logged;
    for (auto& o : pipe.Outputs())
        if (o.rfind("i=", 0) == 0) logged.push_back(o);
    EXPECT_EQ(logged.size(), 5u);
    if (!logged.empty()) {
        EXPECT_EQ(logged.front(), "i=1 total=1\n");
    }
    EXPECT_EQ(moved, 5);  // the first breakpoint's line, as answered
}

TEST_F(DebuggerTest, EmptyLineBreakpointMovesToCode) {
    std::string f = Write("mods/gap.lua", "local a = 1\n\n-- note\n\nlocal b = 2\nreturn a + b\n");
    Client(Breakpoints(f, "{\"line\":2}"), "", [](Pipe&) {});
    client.join();
    EXPECT_EQ(lastBreakpoints, 5);
}

// Code LuaJIT compiled before the breakpoint was set, inlined into another chunk's hot loop,
// still stops.
TEST_F(DebuggerTest, BreakpointsHitInCompiledCode) {
    std::string tiny = Write("mods/tiny.lua", R"(local M = {}
function M.step(v)
    if v == 77777 then
        return v + 1
    end
    return v
end
return M
)");
    Write("mods/hot.lua", R"(local tiny = require "mods.tiny"
return function(n)
    local s = 0
    for i = 1, n do s = s + tiny.step(i) end
    return s
end
)");
    // Runs the loop hot before a client connects, so LuaJIT has had the chance to compile it
    // without breakpoints.
    state->DoString("hot = require('mods.hot'); hot(100000)", "=warm");
    std::vector<std::string> stops;
    Client(Breakpoints(tiny, "{\"line\":4}"), "", [&](Pipe& p) {
        p.WaitEvent("stopped");
        auto [line, frame] = Top(p);
        stops.push_back(std::to_string(line) + ":v=" + Eval(p, frame, "v"));
        p.Request("continue", "{\"threadId\":1}");
    });
    // Calls the function kept in the global instead of loading it again; a reload would bring
    // fresh code and miss the point of the test.
    state->DoString("hot(100000)", "=again");
    client.join();
    EXPECT_EQ(stops, (std::vector<std::string>{"4:v=77777"}));
}

// Which errors stop, for each exception filter: raised under the scripts' pcall or reaching
// the host's call.
TEST_F(DebuggerTest, ErrorsStopByFilter) {
    std::string f = Write("mods/boom.lua", R"(local M = {}
function M.boom(what)
    local detail = "bad " .. what
    error(detail)
end
function M.guarded() return pcall(M.boom, "guarded") end
return M
)");
    (void)f;
    // "guarded" raises the same error as "boom" but inside a pcall, so it counts as caught:
    // "uncaught" ignores it and "all" stops for it. With no filter even the error that reaches the
    // host does not stop.
    struct Case {
        const char* filters;
        const char* call;
        bool stops;
    } cases[] = {
        {"\"uncaught\"", "guarded", false},
        {"\"uncaught\"", "boom", true},
        {"\"all\"", "guarded", true},
        {"", "boom", false},
    };
    // Loaded once, before the first client; the cases differ in filters and in the function
    // called.
    state->DoString("boom = require('mods.boom')", "=load");
    for (const Case& c : cases) {
        std::string seen;
        Client("", c.filters, [&, c](Pipe& p) {
            // No stop is expected, so the conversation ends right away and `seen` stays empty.
            if (!c.stops) return;
            auto stop = p.WaitEvent("stopped");
            auto [line, frame] = Top(p);
            auto info = p.Request("exceptionInfo", "{\"threadId\":1}");
            seen = Str(stop["body"]["reason"]) + "@" + std::to_string(line) + " " +
                   Eval(p, frame, "detail") + " | " + Str(info["body"]["description"]);
            p.Request("continue", "{\"threadId\":1}");
        });
        lua::Function fn = state->GetFunction(std::string("boom.") + c.call);
        std::string error;
        try {
            // boom builds "bad x" from this argument, while guarded ignores it and passes its own
            // "guarded", hence the two details expected below.
            fn.Call(std::string("x"));
        } catch (const lua::Error& e) {
            error = e.message();
        }
        // Ends this case's client before its result is read and before the next round starts a new
        // thread in the same member.
        client.join();
        if (c.stops) {
            std::string detail =
                std::string("\"bad ") + (std::string(c.call) == "boom" ? "x" : "guarded") + "\"";
            EXPECT_EQ(seen.substr(0, seen.find(" | ")), "exception@4 " + detail)
                << c.filters << " " << c.call;
            EXPECT_NE(seen.find("boom.lua:4: bad"), std::string::npos) << seen;
        } else {
            EXPECT_EQ(seen, "") << c.filters << " " << c.call;
        }
        // Whether the host gets the error depends on the pcall, not on the filter: stopping and
        // continuing must not swallow it or let it escape.
        EXPECT_EQ(!error.empty(), std::string(c.call) == "boom") << c.call;
    }
}

// A bound object shows its class and its bound variables, read and written through the binder.
TEST_F(DebuggerTest, BoundObjectsShowAndSetTheirVariables) {
    std::string f = Write("mods/ui.lua", R"(return function()
    local target = Widget.New()
    return target.width
end
)");
    std::map<std::string, std::string> fields;
    std::string type, after;
    Client(Breakpoints(f, "{\"line\":3}"), "", [&](Pipe& p) {
        p.WaitEvent("stopped");
        auto [line, frame] = Top(p);
        int ref = ScopeRef(p, frame, 0);
        auto vars = p.Request("variables", "{\"variablesReference\":" + std::to_string(ref) + "}");
        for (auto& v : vars["body"]["variables"].GetArray()) {
            if (Str(v["name"]) != "target") continue;
            type = Str(v["type"]);
            // The object carries a reference of its own, and expanding that gives its bound
            // variables.
            int child = v["variablesReference"].GetInt();
            auto kids =
                p.Request("variables", "{\"variablesReference\":" + std::to_string(child) + "}");
            for (auto& k : kids["body"]["variables"].GetArray())
                fields[Str(k["name"])] = Str(k["value"]);
            // The new value is an expression evaluated by the debugger: "40 + 2" is stored and
            // answered as 42.
            auto set = p.Request("setVariable", "{\"variablesReference\":" + std::to_string(child) +
                                                    ",\"name\":\"width\",\"value\":\"40 + 2\"}");
            after = set["success"].GetBool() ? Str(set["body"]["value"]) : Str(set["message"]);
        }
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("ui = require('mods.ui')", "=load");
    int read = state->GetFunction("ui").Call<int>();
    client.join();
    EXPECT_EQ(type, "Widget");
    // The whole map is compared, so a method or an internal field listed among the variables would
    // fail the test.
    EXPECT_EQ(fields,
              (std::map<std::string, std::string>{{"name", "\"okButton\""}, {"width", "10"}}));
    EXPECT_EQ(after, "42");
    EXPECT_EQ(read, 42);
}

// A breakpoint inside a coroutine stops its thread, listed beside the main one, with the
// coroutine's own stack.
TEST_F(DebuggerTest, CoroutinesAreThreads) {
    std::string f = Write("mods/co.lua", R"(return function()
    local co = coroutine.create(function(a)
        local got = coroutine.yield(a + 1)
        return got * 2
    end)
    local _, first = coroutine.resume(co, 1)
    local _, second = coroutine.resume(co, first + 10)
    return second
end
)");
    int thread = 0;
    std::string names, line;
    Client(Breakpoints(f, "{\"line\":4}"), "", [&](Pipe& p) {
        auto stop = p.WaitEvent("stopped");
        thread = stop["body"]["threadId"].GetInt();
        auto ts = p.Request("threads");
        for (auto& t : ts["body"]["threads"].GetArray()) names += Str(t["name"]) + ";";
        // The stack must be asked for with the id from the stop event; the default of 1 names the
        // main thread, which is not where the breakpoint is.
        auto [l, frame] = Top(p, thread);
        line = std::to_string(l) + ":got=" + Eval(p, frame, "got");
        // Names the main thread although a coroutine is stopped; the scripts have to go on all the
        // same.
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("co = require('mods.co')", "=load");
    EXPECT_EQ(state->GetFunction("co").Call<int>(), 24);
    client.join();
    EXPECT_GT(thread, 1);
    EXPECT_EQ(names.substr(0, 5), "main;");
    EXPECT_NE(names.find("coroutine"), std::string::npos) << names;
    EXPECT_EQ(line, "4:got=12");
}

// Requests a client gets wrong (fields missing, of the wrong type, out of any range, ids that
// name nothing) are refused one by one while the scripts stay stopped, then go on.
TEST_F(DebuggerTest, MalformedRequestsAreRefused) {
    std::string f =
        Write("mods/still.lua", "return function(a)\n    local b = a + 1\n    return b\nend\n");
    // The arguments are valid JSON throughout, so what gets refused is their content: numbers
    // beyond an int, a string or null in place of a number, an array in place of an object, and
    // references that were not handed out.
    struct Case {
        const char* command;
        const char* args;
    } cases[] = {
        {"scopes", "{\"frameId\":1e300}"},
        {"scopes", "{\"frameId\":-1e300}"},
        {"scopes", "{\"frameId\":\"1\"}"},
        {"scopes", "[]"},
        {"variables", "{\"variablesReference\":1e19}"},
        {"variables", "{\"variablesReference\":99999}"},
        {"variables", "{\"variablesReference\":null}"},
        {"setVariable", "{\"variablesReference\":-5,\"name\":\"b\",\"value\":\"1\"}"},
        {"setVariable", "{\"variablesReference\":1e300,\"name\":3,\"value\":[]}"},
        {"source", "{\"sourceReference\":1e300}"},
        {"source", "{\"source\":{\"sourceReference\":-1e300}}"},
    };
    std::vector<std::string> answers;
    std::string after;
    Client(Breakpoints(f, "{\"line\":3}"), "", [&](Pipe& p) {
        p.WaitEvent("stopped");
        for (const Case& c : cases) {
            auto r = p.Request(c.command, c.args);
            answers.push_back(std::string(c.command) + " " + c.args + ": " +
                              (r["success"].GetBool() ? "accepted" : "refused"));
        }
        // Reading b afterwards shows that the stop is still usable and that the refused
        // setVariable did not change the local: still(1) computes 2.
        after = Eval(p, Top(p).second, "b");
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("still = require('mods.still')", "=load");
    EXPECT_EQ(state->GetFunction("still").Call<int>(1), 2);
    client.join();
    ASSERT_EQ(answers.size(), std::size(cases));
    // The verdict is the last word of the line, so it is cut out after the last space; the rest
    // tells which request failed.
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].substr(answers[i].rfind(' ') + 1), "refused") << answers[i];
    EXPECT_EQ(after, "2");
}

// A breakpoint whose condition holds but whose hit count does not break leaves no frame
// behind: the next stop (an error here) shows its own frames, numbered from 1.
TEST_F(DebuggerTest, SkippedHitLeavesNoFrame) {
    std::string f = Write("mods/skip.lua", R"(return function()
    local co = coroutine.wrap(function()
        local inner = 5
        return inner
    end)
    co()
    collectgarbage()
    local outer = 6
    error("stop " .. outer)
end
)");
    std::pair<int, int> top;
    std::string seen;
    Client(Breakpoints(f, "{\"line\":4,\"condition\":\"inner > 0\",\"hitCondition\":\"> 9\"}"),
           "\"uncaught\"", [&](Pipe& p) {
               p.WaitEvent("stopped");
               top = Top(p);
               // Uses the literal id 1 instead of the one from Top, so a leftover frame holding
               // that number would give a wrong answer.
               seen = Eval(p, 1, "outer");
               p.Request("continue", "{\"threadId\":1}");
           });
    state->DoString("skip = require('mods.skip')", "=load");
    EXPECT_THROW(state->GetFunction("skip").Call(), lua::Error);
    client.join();
    EXPECT_EQ(top, std::make_pair(9, 1));
    EXPECT_EQ(seen, "6");
}

// Stopped inside a coroutine, an expression without a frame runs on the stopped thread and
// answers its own value.
TEST_F(DebuggerTest, EvaluateWithoutFrameInACoroutine) {
    std::string f = Write("mods/coeval.lua", R"(return function()
    local co = coroutine.create(function(a)
        local got = a * 3
        return got
    end)
    local _, r = coroutine.resume(co, 2)
    return r
end
)");
    std::vector<std::string> seen;
    Client(Breakpoints(f, "{\"line\":4}"), "", [&](Pipe& p) {
        p.WaitEvent("stopped");
        // The arithmetic needs no variables, the second expression needs the globals, and "nil"
        // must succeed with its own text instead of a value left from an earlier answer.
        for (const char* expr : {"1 + 1", "type(coroutine)", "nil"}) {
            // No frameId is sent, so the debugger has to pick the thread itself; the one stopped
            // is the coroutine.
            auto r = p.Request(
                "evaluate", std::string("{\"expression\":\"") + expr + "\",\"context\":\"repl\"}");
            seen.push_back(r["success"].GetBool() ? Str(r["body"]["result"]) : Str(r["message"]));
        }
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("coeval = require('mods.coeval')", "=load");
    EXPECT_EQ(state->GetFunction("coeval").Call<int>(), 6);
    client.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "\"table\"", "nil"}));
}

namespace {
// `text` as a JSON string.
std::string Quoted(const std::string& text) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    // Adds the outer quotes and escapes quotes and backslashes, so the result is pasted into a
    // request without quotes of its own.
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return out.GetString();
}
}  // namespace

// A key shown with a byte escape followed by a digit names that same key when the client
// sets it and when it evaluates the child's expression; a forged escape of many digits is
// refused or read as Lua would, never past a byte.
TEST_F(DebuggerTest, EscapedKeysRoundTrip) {
    // Lua reads at most three digits after a backslash: "\0015" is byte 1 followed by the
    // character 5, and "\0105" is byte 10 followed by 5. Written with fewer digits, the escape
    // would swallow the 5 and name another key.
    std::string f = Write("mods/keys.lua", R"(return function()
    local t = { ["\0015"] = 1, ["\0105"] = 2 }
    return t["\0015"] * 10 + t["\0105"]
end
)");
    std::map<std::string, std::string> expressions;
    std::vector<std::string> forged;
    Client(Breakpoints(f, "{\"line\":3}"), "", [&](Pipe& p) {
        p.WaitEvent("stopped");
        auto [line, frame] = Top(p);
        int ref = ScopeRef(p, frame, 0);
        auto vars = p.Request("variables", "{\"variablesReference\":" + std::to_string(ref) + "}");
        int child = 0;
        for (auto& v : vars["body"]["variables"].GetArray())
            if (Str(v["name"]) == "t") child = v["variablesReference"].GetInt();
        auto kids =
            p.Request("variables", "{\"variablesReference\":" + std::to_string(child) + "}");
        std::vector<std::string> names;
        for (auto& k : kids["body"]["variables"].GetArray()) {
            names.push_back(Str(k["name"]));
            expressions[Str(k["evaluateName"])] = Str(k["value"]);
        }
        // Sends the names back just as they were shown. Both entries become 7, so the function
        // returns 7 * 10 + 7 = 77; a name that hit another key would leave the old 1 or 2 in
        // place.
        for (const auto& name : names)
            p.Request("setVariable", "{\"variablesReference\":" + std::to_string(child) +
                                         ",\"name\":" + Quoted(name) + ",\"value\":\"7\"}");
        // Once C++ and JSON have removed their escapes, the names hold a backslash with twenty
        // nines and a backslash with 2555. The first three nines exceed 255, so that name is
        // refused. The other is byte 255 followed by 5, a new key that the script does not read.
        for (const char* name : {"[\\\"\\\\99999999999999999999\\\"]", "[\\\"\\\\2555\\\"]"}) {
            auto r = p.Request("setVariable", "{\"variablesReference\":" + std::to_string(child) +
                                                  ",\"name\":\"" + name + "\",\"value\":\"3\"}");
            forged.push_back(r["success"].GetBool() ? "set" : "refused");
        }
        // Overwrites the value seen earlier with what the child's own expression gives now, so the
        // check for 7 below proves that the expression names the entry just set.
        for (auto& [expr, value] : expressions) {
            auto r = p.Request("evaluate", "{\"expression\":" + Quoted(expr) +
                                               ",\"frameId\":" + std::to_string(frame) + "}");
            value = r["success"].GetBool() ? Str(r["body"]["result"]) : Str(r["message"]);
        }
        p.Request("continue", "{\"threadId\":1}");
    });
    state->DoString("keys = require('mods.keys')", "=load");
    EXPECT_EQ(state->GetFunction("keys").Call<int>(), 77);
    client.join();
    EXPECT_EQ(expressions.size(), 2u);
    for (auto& [expr, value] : expressions) EXPECT_EQ(value, "7") << expr;
    EXPECT_EQ(forged, (std::vector<std::string>{"refused", "set"}));
}

// A value the client expanded while the scripts ran keeps its children when a conditional
// breakpoint is checked in between (and another value is expanded after it).
TEST_F(DebuggerTest, ValuesKeptAcrossConditionChecks) {
    std::string f =
        Write("mods/cond.lua", "return function(n)\n    local m = n\n    return m\nend\n");
    // Moves the two threads along in turn: 1 means the client holds its first value, 2 that the
    // script with the condition has run, 3 that the client is done.
    std::atomic<int> phase{0};
    std::vector<std::string> children;
    // No script is stopped in this test, so the requests are answered when the test's thread
    // polls; without this loop the client would wait in vain.
    auto pollUntil = [&](int want) {
        while (phase.load() < want) {
            debugger->Poll();
            std::this_thread::yield();
        }
    };
    Client(Breakpoints(f, "{\"line\":3,\"condition\":\"m > 100\"}"), "", [&](Pipe& p) {
        auto first =
            p.Request("evaluate", "{\"expression\":\"{10, 20, 30}\",\"context\":\"repl\"}");
        int ref = first["body"]["variablesReference"].GetInt();
        phase = 1;
        while (phase.load() < 2) std::this_thread::yield();
        // Evaluates a second table before the first is expanded, so a reference given out twice
        // would show 7 in place of 10, 20, 30.
        p.Request("evaluate", "{\"expression\":\"{7}\",\"context\":\"repl\"}");
        auto vars = p.Request("variables", "{\"variablesReference\":" + std::to_string(ref) + "}");
        for (auto& v : vars["body"]["variables"].GetArray()) children.push_back(Str(v["value"]));
        phase = 3;
    });
    pollUntil(1);
    // m is 1, so "m > 100" is evaluated and fails; the script does not stop, and the client need
    // not send a "continue".
    state->DoString("require('mods.cond')(1)", "=run");
    phase = 2;
    pollUntil(3);
    client.join();
    EXPECT_EQ(children, (std::vector<std::string>{"10", "20", "30"}));
}
