#pragma once
// Handles on values of the one Lua state: script errors, registry references, function and
// table handles. Holding, copying and comparing them needs nothing more; calling a function or
// reading a table converts values, which engine/lua/LuaValue.h adds.

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct lua_State;

namespace lua {

// A script error: the message and the stack traceback taken where it was raised.
class Error : public std::runtime_error {
public:
    explicit Error(std::string message, std::string traceback = {})
        : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
          message_(std::move(message)),
          traceback_(std::move(traceback)) {}
    const std::string& message() const { return message_; }
    const std::string& traceback() const { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
};

// Shared between a State and every reference into it. `L` becomes null when the state is
// disposed, which makes every reference dead. References dropped on another thread are
// queued and released by the main thread (Drain).
struct StateLink {
    std::atomic<lua_State*> L{nullptr};
    std::thread::id owner = std::this_thread::get_id();
    std::mutex pendingLock;
    std::vector<int> pending;
    std::atomic<bool> hasPending{false};  // lets Drain skip the lock when nothing is queued

    void Release(int ref);
    void Drain();
};
using LinkPtr = std::shared_ptr<StateLink>;

// The link of a state created by lua::State (null for a foreign state).
LinkPtr LinkOf(lua_State* L);

// LUA_NOREF, without the C API's headers (checked where the references are made).
constexpr int kNoRef = -2;

// A strong registry reference to any Lua value. Copies share one registry slot.
class Ref {
public:
    Ref() = default;
    // References the value at `idx` (nil gives an empty reference).
    Ref(lua_State* L, int idx);

    // Non-empty and its state still alive.
    bool alive() const { return slot_ && slot_->link->L.load(std::memory_order_acquire); }
    explicit operator bool() const { return alive(); }
    // Pushes the value (nil when dead or empty); `L` must be a thread of the same state.
    void push(lua_State* L) const;
    // Main thread of the referenced state, or null when dead.
    lua_State* state() const {
        return slot_ ? slot_->link->L.load(std::memory_order_acquire) : nullptr;
    }
    int type() const;
    void reset() { slot_.reset(); }
    bool operator==(const Ref& o) const;
    // The state, for a use named by `what`; throws Error when dead.
    lua_State* liveState(const char* what) const;
    // The state's link (null when empty).
    StateLink* link() const { return slot_ ? slot_->link.get() : nullptr; }
    // The registry index of the value (kNoRef when empty), for a caller that pushes it often
    // with lua_rawgeti itself; meaningful only while alive().
    int registryIndex() const { return slot_ ? slot_->ref : kNoRef; }

protected:
    struct Slot {
        LinkPtr link;
        int ref = kNoRef;
        ~Slot();
    };
    std::shared_ptr<Slot> slot_;
};

// Sees a script error that reaches a call made through Function (one the scripts did not catch)
// where it was raised, before the stack unwinds: a debugger stops there. Called inside the
// message handler, whose own frame is level 0 of L. One per state; null removes it.
using ErrorObserver = void (*)(lua_State* L, void* context);
void SetErrorObserver(lua_State* L, ErrorObserver observer, void* context);

// A Lua function called in protected mode with a traceback. Errors become lua::Error.
class Function : public Ref {
public:
    Function() = default;
    Function(lua_State* L, int idx);

    // Call(args...) ignores results; Call<R>(args...) converts the first result (nil gives
    // R's default value; another type throws); Call<std::tuple<A, B>> takes two. The work is
    // the conversions' (CallFunction, engine/lua/LuaValue.h), found when the call is compiled:
    // a unit that calls without them does not compile.
    template <typename R = void, typename... A>
    R Call(const A&... args) const {
        return CallFunction<R>(*this, args...);
    }

    // Low level: function and `nargs` arguments pushed by the caller above the returned
    // base; runs and leaves `nresults` results (LUA_MULTRET allowed). Throws lua::Error.
    // `link`, when the caller has it, spares looking it up in the registry.
    static void PCall(lua_State* L, int nargs, int nresults, StateLink* link = nullptr);
    // The same with the traceback handler already pushed at `handler`, below the function.
    static void PCallWith(lua_State* L, int nargs, int nresults, int handler, StateLink* link);
};

// A Lua table handle.
class Table : public Ref {
public:
    Table() = default;
    Table(lua_State* L, int idx);
    // Get and Set convert (GetField and SetField, engine/lua/LuaValue.h), as Function::Call.
    template <typename V = Ref, typename K>
    V Get(const K& key) const {
        return GetField<V>(*this, key);
    }
    template <typename K, typename V>
    void Set(const K& key, const V& value) const {
        SetField(*this, key, value);
    }
    size_t Length() const;
};

namespace detail {
// Pushes the traceback message handler; returns its index.
int PushTraceback(lua_State* L);
}  // namespace detail

}  // namespace lua
