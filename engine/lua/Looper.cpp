/*
 * Passes the engine's frame callbacks on to functions kept in the base scripts' module table.
 * SetState looks those functions up once and holds them as handles; the callbacks then go through
 * Raise, which first frees queued references and turns a script error into a log entry. With no
 * state, or a disposed one, no script is called.
 */
#include "engine/lua/Looper.h"

#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/Sampler.h"
#include "engine/lua/State.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua {

void LuaLooper::SetState(State* state) {
    state_ = state;
    // Cleared first, so that the early returns below leave no handle into the previous state.
    update_ = late_ = fixed_ = coroutines_ = beat_ = Function();
    if (!state_ || state_->disposed()) return;
    if (!state_->started()) state_->Start();
    lua_State* L = state_->L();
    // The registry's _LOADED is the table scripts see as package.loaded; if the module is absent,
    // the lookup gives nil and the handle stays empty.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, "base.looper");
    Table entry(L, -1);
    lua_pop(L, 2);
    if (!entry) {
        kLog.Error("LuaLooper: the base scripts are not loaded");
        return;
    }
    update_ = entry.Get<Function>("Update");
    late_ = entry.Get<Function>("LateUpdate");
    fixed_ = entry.Get<Function>("FixedUpdate");
    coroutines_ = entry.Get<Function>("Coroutines");
    beat_ = entry.Get<Function>("UpdateBeat");
}

void LuaLooper::Raise(const Function& f, const char* what, double a, double b, int nargs) {
    if (!state_ || state_->disposed() || !f) return;
    state_->DrainReleases();
    try {
        if (nargs == 2) f.Call(a, b);
        else if (nargs == 1) f.Call(a);
        else f.Call();
    } catch (const Error& e) {
        kLog.Error("LuaLooper {}: {}", what, e.what());
    }
}

void LuaLooper::Update() {
    if (engine::profile::Armed() && state_ && !state_->disposed()) [[unlikely]] {
        lua_State* L = state_->L();
        Sampler::Sync(L);
        // Lua reports whole kilobytes and the remaining bytes apart: 3 and 512 make 3 * 1024 + 512
        // = 3584 bytes.
        if (engine::profile::Active())
            engine::profile::SetCounter(
                engine::profile::Counter::LuaHeapBytes,
                int64_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0));
    }
    const double dt = engine::Time::deltaTime, unscaled = engine::Time::unscaledDeltaTime;
    if (engine::profile::Active() && coroutines_ && beat_) [[unlikely]] {
        {
            // The inner block closes this scope before the next one opens, so the two phases are
            // recorded side by side and not nested.
            engine::profile::Scope phase("coroutines");
            Raise(coroutines_, "Update", dt, unscaled, 2);
        }
        engine::profile::Scope phase("script Update");
        Raise(beat_, "Update", dt, unscaled, 2);
        return;
    }
    Raise(update_, "Update", dt, unscaled, 2);
}
void LuaLooper::LateUpdate() {
    engine::profile::Scope phase("script LateUpdate");
    Raise(late_, "LateUpdate", 0, 0, 0);
}
void LuaLooper::FixedUpdate() {
    engine::profile::Scope phase("script FixedUpdate");
    Raise(fixed_, "FixedUpdate", engine::Time::fixedDeltaTime, 0, 1);
}

void LuaLooper::OnDestroy() {
    update_ = late_ = fixed_ = coroutines_ = beat_ = Function();
    state_ = nullptr;
}

}  // namespace lua
