#pragma once
// Script functions sampled with LuaJIT's own profiler (luaJIT_profile_start: its signal handler,
// callback and luaJIT_profile_dumpstack) into the frame profiler's trace
// (engine/core/Profiler.h) as stacks, root first ("StartUp.lua:main;game/Flow.lua:Update"), with a
// leaf "(GC)" for a sample that caught the garbage collector and "(JIT compiler)" for one that
// caught the compiler; each garbage-collection cycle that ends is an instant "GC cycle".
//
// LuaJIT takes a sample at the next instruction the VM runs after its timer fired, so a timer
// that fired while no script ran would be charged to whatever script runs next. Every call
// from the host into Lua therefore goes through a HostCall: the outermost one first runs an
// empty chunk, which takes (and drops) such a sample, and samples outside HostCalls are
// dropped too.
//
//   lua::HostCall call(L);        // around lua_pcall of host code
//   lua_pcall(L, nargs, nres, h);
//
// The looper keeps the sampler in step with the profiler each frame (Sync); the state stops it
// when it closes (Forget). Main thread only, one state at a time (LuaJIT's profiler is global).

#include <lua.hpp>

#include "engine/core/Profiler.h"

namespace lua {

class Sampler {
public:
    // The sampling interval of our main-thread timer; LuaJIT's own timer is asked for 1 ms.
    static constexpr long kIntervalUs = 100;
    // Starts sampling `L`'s state while the profiler traces this frame, stops it otherwise.
    static void Sync(lua_State* L);
    // Stops sampling when `L` belongs to the sampled state (before it closes).
    static void Forget(lua_State* L);
    static bool running();
    // Samples kept and dropped (taken outside any script) since the sampler last started.
    static long kept();
    static long dropped();

private:
    friend class HostCall;
    static void Enter(lua_State* L);
    static void Leave();
};

class HostCall {
public:
    explicit HostCall(lua_State* L) {
        if (engine::profile::Active()) [[unlikely]]
            Enter(L);
    }
    ~HostCall() {
        if (entered_) [[unlikely]]
            Sampler::Leave();
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    void Enter(lua_State* L);
    bool entered_ = false;
};

}  // namespace lua
