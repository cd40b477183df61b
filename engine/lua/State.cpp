/*
 * Runs one LuaJIT state from creation to close and lets host code call into it. Create builds the
 * state, Start preloads the base scripts and then requires each, and Dispose closes it. Code that
 * runs scripts or looks up values notes the stack top first and restores it on return or throw, so
 * callers see a balanced stack. References outlive the state through the shared link, whose
 * pointer Dispose clears before closing. Once disposed, running code throws, while lookups return
 * empty handles.
 */
#include "engine/lua/State.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/lua/BaseScripts.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/Sampler.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua {

namespace {
// Only the address matters: as a light userdata key it cannot collide with string keys such as
// "_LOADED".
const char kStateKey = 0;
}

std::unique_ptr<State> State::Create(std::shared_ptr<Loader> loader) {
    std::unique_ptr<State> s(new State());
    s->loader_ = loader ? std::move(loader) : std::make_shared<Loader>();
    s->L_ = luaL_newstate();
    if (!s->L_) throw Error("cannot create a Lua state (out of memory)");
    lua_State* L = s->L_;
    luaL_openlibs(L);
    s->link_ = LinkOf(L);
    s->link_->owner = std::this_thread::get_id();
    lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
    // A raw back-pointer for From; it stays valid because State is heap-allocated and cannot be
    // copied.
    lua_pushlightuserdata(L, s.get());
    lua_rawset(L, LUA_REGISTRYINDEX);
    s->loader_->Install(L);
    OpenBuiltins(L);
    lua_settop(L, 0);
    return s;
}

State::~State() { Dispose(); }

// Coroutines share the registry, so any thread of the state finds the same State; a missing entry
// reads as nil, which converts to null.
State* State::From(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* s = static_cast<State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return s;
}

namespace {
// lua-cjson decodes recursively; both modules get the engine's JSON nesting limit.
void LimitDecodeDepth(lua_State* L) {
    // Expects the module table on top and leaves it there: each branch pops what it pushed, and a
    // failed call just leaves the module's own limit.
    lua_getfield(L, -1, "decode_max_depth");
    if (lua_isfunction(L, -1)) {
        lua_pushinteger(L, engine::json::MaxDepth());
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
    }
}
}  // namespace

void OpenCJson(lua_State* L) {
    // This is the table scripts see as package.loaded, so require("cjson") returns the entry
    // without searching for a file.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    luaopen_cjson(L);
    LimitDecodeDepth(L);
    lua_setfield(L, -2, "cjson");
    luaopen_cjson_safe(L);
    LimitDecodeDepth(L);
    lua_setfield(L, -2, "cjson.safe");
    lua_pop(L, 1);
}

void State::OpenCJson() { lua::OpenCJson(L_); }

void State::Start() {
    if (started_) return;
    // A state that starts in a traced frame is sampled from its first script on (the looper
    // keeps the sampler in step from its first frame).
    if (engine::profile::Armed()) Sampler::Sync(L_);
    // Our base scripts go through the loader too: as preloaded modules, so that they are
    // found in either mode without touching the game's folders or bundles.
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    for (const auto& script : BaseScripts()) {
        // The "@" marks the rest as a file name, so Lua errors read "file:line:".
        std::string chunk = std::string("@") + script.file;
        if (luaL_loadbuffer(L_, script.code, std::strlen(script.code), chunk.c_str()) != 0) {
            std::string err = lua_tostring(L_, -1);
            lua_settop(L_, 0);
            throw Error(err);
        }
        lua_setfield(L_, -2, script.module);
    }
    lua_pop(L_, 2);
    // Runs only after every script is preloaded, so base scripts can require one another whatever
    // their order in the list.
    for (const auto& script : BaseScripts()) Require(script.module);
    started_ = true;
}

void State::Dispose() {
    if (!L_) return;
    lua_State* L = L_;
    L_ = nullptr;
    // Dead first, so that references released while the state closes touch nothing.
    link_->L.store(nullptr, std::memory_order_release);
    // Stopping the sampler still uses the Lua state, so it must precede lua_close.
    Sampler::Forget(L);
    lua_close(L);
}

void State::DoString(std::string_view code, const std::string& chunkName) {
    if (!L_) throw Error("the Lua state was disposed");
    int top = lua_gettop(L_);
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != 0) {
        std::string err = lua_tostring(L_, -1);
        lua_settop(L_, top);
        throw Error(err);
    }
    try {
        Function::PCall(L_, 0, 0);
    } catch (...) {
        lua_settop(L_, top);
        throw;
    }
    lua_settop(L_, top);
}

Ref State::Require(const std::string& name) {
    if (!L_) throw Error("the Lua state was disposed");
    int top = lua_gettop(L_);
    lua_getglobal(L_, "require");
    lua_pushlstring(L_, name.data(), name.size());
    try {
        Function::PCall(L_, 1, 1);
    } catch (...) {
        lua_settop(L_, top);
        throw;
    }
    // Takes its reference while the value is still on the stack; the next line drops it.
    Ref r(L_, -1);
    lua_settop(L_, top);
    return r;
}

// Walks "a.b.c" from the globals; leaves the value (or nil) on the stack.
static void PushDotted(lua_State* L, std::string_view name) {
    // Each step replaces the table on top by its child, so one value remains. "a.b.c" reads "a" at
    // 0, "b" at 2 and "c" at 4; a non-table on the way gives nil.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = name.find('.', start);
        std::string part(name.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        if (dot == std::string_view::npos) return;
        start = dot + 1;
    }
}

Function State::GetFunction(std::string_view name, bool logMiss) const {
    if (!L_) return {};
    int top = lua_gettop(L_);
    PushDotted(L_, name);
    Function f(L_, -1);
    lua_settop(L_, top);
    if (!f && logMiss) kLog.Warning("Lua function {} not found", name);
    return f;
}

Table State::GetTable(std::string_view name) const {
    if (!L_) return {};
    int top = lua_gettop(L_);
    PushDotted(L_, name);
    Table t(L_, -1);
    lua_settop(L_, top);
    return t;
}

void State::Collect() {
    if (!L_) return;
    // Releasing queued references first lets this same collection free what they held.
    link_->Drain();
    engine::profile::Scope phase("Lua full GC");
    lua_gc(L_, LUA_GCCOLLECT, 0);
}

}  // namespace lua
