/*
 * Keeps Lua values reachable from C++ and calls Lua functions in protected mode. A link stored in
 * the state's registry is shared by the reference slots; when the state closes, the link's
 * finaliser nulls its pointer and the handles read as dead. Dropping the last copy of a reference
 * frees its registry slot at once on the owner thread, or queues it elsewhere until a later Drain.
 * Failed calls pass through a message handler that tells the observer and adds a traceback, then
 * surface as Error.
 */
#include "engine/lua/LuaHandles.h"

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engine/lua/Sampler.h"

namespace lua {

static_assert(kNoRef == LUA_NOREF);

namespace {
// Registry key (address) of a state's link.
const char kLinkKey = 0;
}  // namespace

// --- state link -------------------------------------------------------------------------

void StateLink::Release(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    lua_State* s = L.load(std::memory_order_acquire);
    if (!s) return;  // the state is gone and took its registry with it
    if (std::this_thread::get_id() == owner) {
        luaL_unref(s, LUA_REGISTRYINDEX, ref);
    } else {
        // The Lua API must not be entered from a second thread, so only the number is queued; the
        // flag is raised after the push, under the same lock.
        std::lock_guard<std::mutex> lock(pendingLock);
        pending.push_back(ref);
        hasPending.store(true, std::memory_order_release);
    }
}

void StateLink::Drain() {
    if (!hasPending.load(std::memory_order_acquire)) return;
    lua_State* s = L.load(std::memory_order_acquire);
    // Off the owner thread the queue is left as it is for a later call.
    if (!s || std::this_thread::get_id() != owner) return;
    std::vector<int> refs;
    {
        std::lock_guard<std::mutex> lock(pendingLock);
        // Swapping and clearing the flag under one lock means a reference queued afterwards raises
        // the flag again and is not lost. The unref calls then run without holding up other
        // threads.
        refs.swap(pending);
        hasPending.store(false, std::memory_order_relaxed);
    }
    for (int r : refs) luaL_unref(s, LUA_REGISTRYINDEX, r);
}

namespace {
struct LinkBox {
    LinkPtr link;
};
int LinkGc(lua_State* L) {
    auto* b = static_cast<LinkBox*>(lua_touserdata(L, 1));
    // Slots may still share the link after the state is gone, so the pointer is nulled before this
    // box gives up its share.
    b->link->L.store(nullptr, std::memory_order_release);
    b->~LinkBox();
    return 0;
}
}  // namespace

LinkPtr LinkOf(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kLinkKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (auto* b = static_cast<LinkBox*>(lua_touserdata(L, -1))) {
        LinkPtr link = b->link;
        lua_pop(L, 1);
        return link;
    }
    lua_pop(L, 1);
    // First use on this state: `L` is taken as its main thread.
    auto link = std::make_shared<StateLink>();
    link->L = L;
    lua_pushlightuserdata(L, const_cast<char*>(&kLinkKey));
    auto* b = static_cast<LinkBox*>(lua_newuserdata(L, sizeof(LinkBox)));
    new (b) LinkBox{link};
    lua_newtable(L);
    lua_pushcfunction(L, LinkGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // The registry holds the userdata, so its finaliser waits until the state closes. The key was
    // pushed before the userdata, which leaves the pair in the order lua_rawset expects.
    lua_rawset(L, LUA_REGISTRYINDEX);
    return link;
}

// --- references -------------------------------------------------------------------------

Ref::Slot::~Slot() {
    if (link) link->Release(ref);
}

Ref::Ref(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return;
    auto link = LinkOf(L);
    // luaL_ref pops what it stores, so it gets a copy and the caller's stack is unchanged. LinkOf
    // leaves the stack balanced, so a negative idx still names the same value here.
    lua_pushvalue(L, idx);
    int r = luaL_ref(L, LUA_REGISTRYINDEX);
    slot_ = std::make_shared<Slot>();
    slot_->link = std::move(link);
    slot_->ref = r;
}

void Ref::push(lua_State* L) const {
    if (alive()) lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    else lua_pushnil(L);
}

int Ref::type() const {
    lua_State* L = state();
    if (!L) return LUA_TNIL;
    push(L);
    int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

// Two dead or empty references are equal; a dead and a live one, or two from different states, are
// not. Otherwise the values are compared raw, without __eq, so separate slots holding the same
// table match.
bool Ref::operator==(const Ref& o) const {
    lua_State* L = state();
    if (!L || o.state() != L) return !L && !o.state();
    push(L);
    o.push(L);
    bool eq = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return eq;
}

// Tests for an empty handle first, as the later checks read through the slot. Unlike alive(), it
// also refuses use from a thread other than the owner.
lua_State* Ref::liveState(const char* what) const {
    if (!slot_) throw Error(std::string("cannot ") + what + " an empty Lua reference");
    lua_State* L = slot_->link->L.load(std::memory_order_acquire);
    if (!L) throw Error(std::string("cannot ") + what + ": the Lua state was disposed");
    if (std::this_thread::get_id() != slot_->link->owner)
        throw Error(std::string("cannot ") + what + " a Lua value off the main thread");
    return L;
}

Function::Function(lua_State* L, int idx) {
    // Any other type leaves the handle empty instead of throwing, so callers test the handle.
    if (lua_isfunction(L, idx)) static_cast<Ref&>(*this) = Ref(L, idx);
}

Table::Table(lua_State* L, int idx) {
    if (lua_istable(L, idx)) static_cast<Ref&>(*this) = Ref(L, idx);
}

size_t Table::Length() const {
    lua_State* L = liveState("read");
    push(L);
    // Raw length: a __len metamethod is not consulted.
    size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
}

namespace {
const char kObserverKey = 0;
const char kObserverContextKey = 0;
}  // namespace

void SetErrorObserver(lua_State* L, ErrorObserver observer, void* context) {
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    if (observer) lua_pushlightuserdata(L, reinterpret_cast<void*>(observer));
    else lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverContextKey));
    lua_pushlightuserdata(L, context);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

namespace detail {
namespace {
void NotifyObserver(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto observer = reinterpret_cast<ErrorObserver>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!observer) return;
    lua_pushlightuserdata(L, const_cast<char*>(&kObserverContextKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    void* context = lua_touserdata(L, -1);
    lua_pop(L, 1);
    int top = lua_gettop(L);
    observer(L, context);
    // Drops whatever the observer left on the stack, so the handler continues with the stack it
    // had.
    lua_settop(L, top);
}

int Traceback(lua_State* L) {
    NotifyObserver(L);
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        // Error values need not be strings: __tostring is tried first, and a plain table becomes
        // "(error object is a table value)".
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) msg = lua_tostring(L, -1);
        else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    // Level 1 skips this handler's own frame, so the trace starts where the error was raised.
    luaL_traceback(L, L, msg, 1);
    return 1;
}
}  // namespace
int PushTraceback(lua_State* L) {
    // One closure per state, kept in the registry: a call allocates nothing for its handler.
    static const char kTracebackKey = 0;
    lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, Traceback);
        lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
        // The registry takes a copy; the function itself stays on top, and its index is returned.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return lua_gettop(L);
}
}  // namespace detail

namespace {
[[noreturn]] void ThrowCallError(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    // Copied before the pop, after which Lua may collect the string.
    std::string text = s ? std::string(s, n) : std::string("(error without message)");
    lua_pop(L, 1);
    static constexpr std::string_view kMark = "\nstack traceback:";
    auto at = text.find(kMark);
    if (at == std::string::npos) throw Error(text);
    // Splits at the mark: "a.lua:3: bad\nstack traceback:..." gives the message "a.lua:3: bad" and
    // a traceback starting at "stack traceback:", with at + 1 skipping the newline.
    throw Error(text.substr(0, at), text.substr(at + 1));
}
}  // namespace

void Function::PCall(lua_State* L, int nargs, int nresults, StateLink* link) {
    if (link) link->Drain();
    else if (auto found = LinkOf(L)) found->Drain();
    // With 5 values on the stack and nargs 2, the function is at 3; the insert puts the handler at
    // 3 and moves the function to 4.
    int fn = lua_gettop(L) - nargs;
    detail::PushTraceback(L);
    lua_insert(L, fn);
    HostCall call(L);
    int status = lua_pcall(L, nargs, nresults, fn);
    // Removed before the status check, so results slide down to the function's old place and a
    // throw leaves neither handler nor message behind.
    lua_remove(L, fn);
    if (status != 0) ThrowCallError(L);
}

// The handler stays on the stack, so a caller can reuse it over several calls; a null link here
// skips the drain.
void Function::PCallWith(lua_State* L, int nargs, int nresults, int handler, StateLink* link) {
    if (link) link->Drain();
    HostCall call(L);
    if (lua_pcall(L, nargs, nresults, handler) != 0) ThrowCallError(L);
}

}  // namespace lua
