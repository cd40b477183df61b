/*
 * Passes connection events from many threads to one script thread through a locked queue and turns
 * them into Lua callbacks. Opened, Message and Closed push events; Run pops them and Handle calls
 * the script, whose registered functions write frames back through the Peer of a connection. The
 * lock guards the queue, the connection and close counters and the stop flag, while the Lua state,
 * peers and timers belong to the script thread and need none. A connection calls Opened first,
 * since the other two take the number it returns.
 */
#include "tools/gameserver/LuaServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/MemoryStream.h"
#include "engine/files/Files.h"
#include "engine/lua/Binder.h"
#include "engine/lua/Loader.h"
#include "engine/lua/State.h"
#include "shell/bind/codec/CodecBind.h"
#include "shell/net/NetMessage.h"
#include "tools/gameserver/GameServer.h"

namespace gameserver {

using Clock = std::chrono::steady_clock;

// The script runs on a thread of its own, which owns the Lua state: connections hand it their
// events in order, and the frames it sends are written from there.
struct LuaServer::Impl {
    std::FILE* log = nullptr;
    std::string file;

    // Between the connections' threads and the script's.
    struct Event {
        enum Kind { Open, Message, Close } kind;
        int conn;
        // Set for Open events alone; Message events carry the three fields after it, and Close
        // events need just the number.
        Peer* peer = nullptr;
        int16_t cmd = 0;
        std::vector<uint8_t> body;
        uint8_t dataType = 1;
    };
    std::mutex queueLock;
    std::condition_variable queued, handled;
    std::deque<Event> events;
    int nextConn = 1;
    long closesHandled = 0;
    bool stopping = false;
    std::thread thread;

    // The script thread's own.
    std::unique_ptr<lua::State> state;
    lua::Function onConnect, onMessage, onClose;
    // Borrowed pointers, present from the handling of Open to the handling of Close, so a Peer
    // must outlive its Close event.
    std::map<int, Peer*> peers;
    int current = 0;  // the connection whose callback runs (0: none)
    struct Timer {
        int conn;
        lua::Function fn;
    };
    // Ordered by due time, so begin() is the next to run; timers due at the same instant keep the
    // order in which they were added.
    std::multimap<Clock::time_point, Timer> timers;

    // Runs `call` as a callback for `conn`, reporting a script error instead of raising it.
    template <typename F>
    void Callback(int conn, const char* what, F&& call) {
        // Lets send, close and after work without a connection argument during this callback. It
        // goes back to 0 afterwards, a number no connection gets because nextConn starts at 1.
        current = conn;
        try {
            call();
        } catch (const std::exception& e) {
            Report(log, std::string("lua error in ") + what + ": " + e.what());
        }
        current = 0;
    }

    void Load();
    void Handle(Event& e);
    void Run();

    // Finds the server through upvalue 1, the light userdata that Register binds to each function;
    // a function pushed without it could not use this.
    static Impl& From(lua_State* L) {
        return *static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
    }
    // Argument checks raise their Lua error before any C++ object of the call exists.
    static void CheckBody(lua_State* L, int idx) {
        if (!lua_isnoneornil(L, idx) && !lua::Is<NetMessage*>(L, idx) &&
            !lua::Is<std::vector<uint8_t>>(L, idx))
            luaL_argerror(L, idx, "a NetMessage, a string of bytes or nil expected");
    }
    static std::vector<uint8_t> Body(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return {};
        if (lua::Is<NetMessage*>(L, idx)) return lua::Get<NetMessage*>(L, idx)->ToArray();
        return lua::Get<std::vector<uint8_t>>(L, idx);
    }
    static int16_t Command(lua_State* L, int idx) {
        lua_Number n = luaL_checknumber(L, idx);
        // The round trip through long rejects fractions: 3.5 becomes 3, which differs, so the
        // script gets an argument error instead of a silently cut command.
        if (n != static_cast<lua_Number>(static_cast<long>(n)) || n < -32768 || n > 32767)
            luaL_argerror(L, idx, "a command from -32768 to 32767 expected");
        return static_cast<int16_t>(n);
    }
    static uint8_t DataType(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return 1;
        lua_Number n = luaL_checknumber(L, idx);
        if (n != static_cast<lua_Number>(static_cast<long>(n)) || n < 0 || n > 255)
            luaL_argerror(L, idx, "a data type from 0 to 255 expected");
        return static_cast<uint8_t>(n);
    }
    // The frame to `conn`, from the arguments at `first` (cmd, body, dataType): false when the
    // connection is gone or the write failed.
    static int SendFrom(lua_State* L, int conn, int first, const char* what) {
        // Command, CheckBody and DataType run first because each can raise a Lua error, which may
        // jump past C++ destructors. The body vector lives in the inner block for the same reason:
        // an oversized body only fills `error` there, and luaL_error is raised once the vector is
        // gone.
        Impl& self = From(L);
        int16_t cmd = Command(L, first);
        CheckBody(L, first + 1);
        uint8_t type = DataType(L, first + 2);
        char error[160] = "";
        bool sent = false;
        {
            std::vector<uint8_t> body = Body(L, first + 1);
            auto it = self.peers.find(conn);
            // Size is tested before the lookup, so a body of 65531 bytes is an error even for a
            // connection that has gone, while 65530 bytes to such a connection just returns false.
            if (body.size() > kMaxBody)
                std::snprintf(error, sizeof error, "%s: a body of %zu bytes (at most %zu)", what,
                              body.size(), kMaxBody);
            else if (it != self.peers.end()) sent = it->second->SendFrame(type, cmd, body);
        }
        if (error[0]) return luaL_error(L, "%s", error);
        lua_pushboolean(L, sent);
        return 1;
    }
    static int Send(lua_State* L) {
        Impl& self = From(L);
        // current is 0 while the script is loading, so a send at the top level of the script
        // raises this error; sendTo has no such check because it names its connection.
        if (!self.current) return luaL_error(L, "send: no connection is being served here");
        return SendFrom(L, self.current, 1, "send");
    }
    static int SendToConn(lua_State* L) {
        int conn = static_cast<int>(luaL_checkinteger(L, 1));
        return SendFrom(L, conn, 2, "sendTo");
    }
    static int CloseConn(lua_State* L) {
        Impl& self = From(L);
        // With no argument outside a callback this yields 0, which matches no peer, so the script
        // gets false. The peers entry stays after Close() and goes when the connection's Close
        // event is handled.
        int conn = lua_isnoneornil(L, 1) ? self.current : static_cast<int>(luaL_checkinteger(L, 1));
        auto it = self.peers.find(conn);
        if (it != self.peers.end()) it->second->Close();
        lua_pushboolean(L, it != self.peers.end());
        return 1;
    }
    static int After(lua_State* L) {
        Impl& self = From(L);
        if (!self.current) return luaL_error(L, "after: no connection is being served here");
        double seconds = luaL_checknumber(L, 1);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        // A negative delay counts as 0, making the timer due at once; it still runs from Run's
        // loop, after the current callback has returned.
        auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, seconds)));
        self.timers.emplace(due, Timer{self.current, lua::Function(L, 2)});
        return 0;
    }
    static int Print(lua_State* L) {
        Impl& self = From(L);
        std::string text;
        int n = lua_gettop(L);
        // Converts through the global tostring, so __tostring metamethods apply, and joins with
        // tabs: print(1, nil) logs "lua: 1", a tab, then "nil".
        for (int i = 1; i <= n; ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            const char* s = lua_tostring(L, -1);
            if (i > 1) text += '\t';
            text += s ? s : "";
            lua_pop(L, 1);
        }
        Report(self.log, "lua: " + text);
        return 0;
    }
    void Register(const char* name, lua_CFunction f) {
        lua_State* L = state->L();
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, f, 1);
        lua_setglobal(L, name);
    }
};

void LuaServer::Impl::Load() {
    auto text = engine::io::ReadText(file);
    if (!text) throw std::runtime_error("cannot open " + file);
    auto loader = std::make_shared<lua::Loader>();
    std::string folder = std::filesystem::path(file).parent_path().string();
    // A bare "server.lua" has an empty parent path, so the current folder is searched instead.
    loader->AddSearchPath(folder.empty() ? "." : folder);
    state = lua::State::Create(loader);
    state->OpenCJson();
    bind::BindNetMessage(state->L());
    // Registered before the script runs, so its top-level code can already call print, and this
    // print replaces the one from Lua's base library.
    Register("send", &Impl::Send);
    Register("sendTo", &Impl::SendToConn);
    Register("close", &Impl::CloseConn);
    Register("after", &Impl::After);
    Register("print", &Impl::Print);
    std::string name = std::filesystem::path(file).filename().string();
    // The leading "@" is Lua's mark for a chunk that came from a file; error messages then show
    // the file name and line rather than a piece of the source.
    state->DoString(*text, "@" + name);
    onMessage = state->GetFunction("onMessage", false);
    if (!onMessage) throw std::runtime_error(name + " defines no function onMessage");
    // Optional: Handle tests both handles before calling them, whereas a missing onMessage has
    // already stopped the load.
    onConnect = state->GetFunction("onConnect", false);
    onClose = state->GetFunction("onClose", false);
}

void LuaServer::Impl::Handle(Event& e) {
    switch (e.kind) {
        case Event::Open:
            peers[e.conn] = e.peer;
            if (onConnect) Callback(e.conn, "onConnect", [&] { onConnect.Call(e.conn); });
            break;
        case Event::Message: {
            // Logged before the body is moved into the stream below, which would leave nothing to
            // describe. The data type appears in this line only; onMessage does not receive it.
            Report(log,
                   "received " + DescribeFrame(e.cmd, e.body.data(), e.body.size(), e.dataType));
            auto msg = std::make_shared<NetMessage>(
                std::make_shared<engine::MemoryStream>(std::move(e.body)));
            Callback(e.conn, "onMessage",
                     [&] { onMessage.Call(e.cmd, lua::Fresh<NetMessage>{msg}, e.conn); });
            break;
        }
        case Event::Close:
            // Runs while the peer is still registered, so send still finds it. The sweep below
            // comes last and so also removes a timer that onClose itself started.
            if (onClose) Callback(e.conn, "onClose", [&] { onClose.Call(e.conn); });
            peers.erase(e.conn);
            for (auto it = timers.begin(); it != timers.end();)
                it = it->second.conn == e.conn ? timers.erase(it) : std::next(it);
            break;
    }
}

// Queued events go before due timers, so a timer can run late while frames keep coming. Once
// stopping is set, the loop ends and events still in the queue are left unhandled.
void LuaServer::Impl::Run() {
    std::unique_lock hold(queueLock);
    while (!stopping) {
        if (!events.empty()) {
            Event e = std::move(events.front());
            events.pop_front();
            // Lua runs with the lock released, so connections can keep queuing events during a
            // slow callback.
            hold.unlock();
            Handle(e);
            state->DrainReleases();
            hold.lock();
            if (e.kind == Event::Close) {
                ++closesHandled;
                handled.notify_all();
            }
            continue;
        }
        if (!timers.empty() && timers.begin()->first <= Clock::now()) {
            // Moved out and erased before the call, because the callback may add timers of its own
            // through after.
            Timer t = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            hold.unlock();
            if (peers.count(t.conn)) Callback(t.conn, "after", [&] { t.fn.Call(t.conn); });
            hold.lock();
            continue;
        }
        // Either wait may end early, on a new event, a stop or a spurious wakeup; the loop then
        // checks everything again from the top.
        if (timers.empty()) queued.wait(hold);
        else queued.wait_until(hold, timers.begin()->first);
    }
    hold.unlock();
    // Timers and callbacks hold functions of this Lua state, so they are dropped before it is
    // disposed, on the thread that used it.
    timers.clear();
    onConnect = onMessage = onClose = {};
    state->Dispose();
}

LuaServer::LuaServer(const std::string& file, std::FILE* log) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.log = log;
    s.file = file;
    std::promise<std::string> loaded;
    s.thread = std::thread([&s, &loaded] {
        try {
            s.Load();
        } catch (const std::exception& e) {
            s.timers.clear();
            s.onConnect = s.onMessage = s.onClose = {};
            if (s.state) s.state->Dispose();
            loaded.set_value(e.what());
            return;
        }
        loaded.set_value({});
        s.Run();
    });
    // Blocks until Load has finished on the script thread, with an empty string as success, so a
    // script that fails to load surfaces as an exception in the caller.
    std::string error = loaded.get_future().get();
    if (!error.empty()) {
        // The destructor does not run when a constructor throws, and destroying a thread that is
        // still joinable would terminate the process.
        s.thread.join();
        throw std::runtime_error(error);
    }
}

LuaServer::~LuaServer() {
    {
        // Set under the lock so that Run cannot test the flag, miss the notification and then
        // sleep for good.
        std::lock_guard hold(impl_->queueLock);
        impl_->stopping = true;
    }
    impl_->queued.notify_one();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Returns once the event is queued, without waiting for onConnect; frames passed to Message
// afterwards line up behind it, so the script sees the connection open first.
int LuaServer::Opened(Peer& peer) {
    Impl& s = *impl_;
    std::lock_guard hold(s.queueLock);
    int conn = s.nextConn++;
    s.events.push_back({Impl::Event::Open, conn, &peer});
    s.queued.notify_one();
    return conn;
}

void LuaServer::Message(int conn, int16_t cmd, std::vector<uint8_t> body, uint8_t dataType) {
    Impl& s = *impl_;
    std::lock_guard hold(s.queueLock);
    s.events.push_back({Impl::Event::Message, conn, nullptr, cmd, std::move(body), dataType});
    s.queued.notify_one();
}

void LuaServer::Closed(int conn) {
    // Waits until the script has let go of the connection, which its caller then destroys.
    Impl& s = *impl_;
    std::unique_lock hold(s.queueLock);
    s.events.push_back({Impl::Event::Close, conn});
    s.queued.notify_one();
    long target = 0;
    for (const auto& e : s.events) target += e.kind == Impl::Event::Close;
    target += s.closesHandled;
    s.handled.wait(hold, [&] { return s.closesHandled >= target || s.stopping; });
}

}  // namespace gameserver
