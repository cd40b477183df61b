#include "engine/lua/Sampler.h"

#include <luajit.h>

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace lua {

namespace {

struct SamplerState {
    bool running = false;
    const void* registry = nullptr;  // identifies the sampled state (shared by its threads)
    lua_State* L = nullptr;          // the thread that started it
    int flushRef = LUA_NOREF;
    bool flushing = false;
    int depth = 0;  // HostCalls open
    long kept = 0;
    long dropped = 0;
    int64_t cpuStart = 0;   // the process's CPU time when it started
    bool ownTimer = false;  // samples come from our main-thread timer
    timer_t timer{};
};

SamplerState g;

constexpr const char* kFlushChunk = "=(sampler)";
// The frame the flush chunk adds at the leaf of a stack dumped while it runs.
constexpr std::string_view kFlushFrame = "(sampler)";
const char kSentinelKey = 0;  // registry key of the GC sentinel's metatable

const void* RegistryOf(lua_State* L) { return lua_topointer(L, LUA_REGISTRYINDEX); }

// LuaJIT's own timer counts the process's CPU time (every thread's), in steps of the kernel's
// tick whatever the interval asked for (4 ms at 250 Hz). Where LuaJIT samples on SIGPROF, a
// timer of ours sends that signal to the main thread every kIntervalUs of real time instead:
// a sample is then that much of the main thread's time, and the few milliseconds a frame's
// scripts take are sampled at all. Without it, what a sample stands for is measured.
int64_t ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* VmLeaf(int vmstate) {
    switch (vmstate) {
        case 'G':
            return "(GC)";
        case 'J':
            return "(JIT compiler)";
        case 'C':
            return "(C)";
        default:
            return nullptr;  // 'I' interpreted, 'N' compiled code: the stack says it all
    }
}

// Stack of `L` root first, separated by ';', without the trailing separator.
std::string DumpStack(lua_State* L) {
    size_t len = 0;
    const char* s = luaJIT_profile_dumpstack(L, "pF;", -64, &len);
    std::string stack(s ? s : "", s ? len : 0);
    while (!stack.empty() && stack.back() == ';') stack.pop_back();
    return stack;
}

void OnSample(void*, lua_State* L, int samples, int vmstate) {
    if (!g.ownTimer)
        engine::profile::SetSampleCost(g.kept + g.dropped + samples, ProcessCpuNs() - g.cpuStart);
    // Outside every HostCall, or taken by the outermost flush: no script was running when the
    // timer fired (or none that is ours to show).
    if (g.depth == 0 || (g.flushing && g.depth == 1) || !engine::profile::Tracing()) {
        g.dropped += samples;
        return;
    }
    std::string stack = DumpStack(L);
    if (g.flushing) {
        // A nested HostCall: the timer fired in host code that a script called; the stack
        // below the flush chunk is that script's.
        size_t cut = stack.rfind(';');
        std::string_view leaf = cut == std::string::npos ? std::string_view(stack)
                                                         : std::string_view(stack).substr(cut + 1);
        if (leaf.find(kFlushFrame) != std::string_view::npos)
            stack.resize(cut == std::string::npos ? 0 : cut);
        if (vmstate != 'G' && vmstate != 'J') vmstate = 'C';
    }
    // A C function at the top names itself ("ShowUI"; Lua functions read "module:name"); "(C)"
    // is for C code that a script function called and that has returned since the timer fired.
    size_t top = stack.rfind(';');
    bool cTop = !stack.empty() &&
                stack.find(':', top == std::string::npos ? 0 : top + 1) == std::string::npos;
    if (vmstate == 'C' && cTop) vmstate = 'I';
    if (const char* leaf = VmLeaf(vmstate)) stack += stack.empty() ? leaf : std::string(";") + leaf;
    if (stack.empty()) {
        g.dropped += samples;
        return;
    }
    g.kept += samples;
    engine::profile::Sample(stack, samples);
}

int SentinelGc(lua_State* L);

void MakeSentinel(lua_State* L) {
    lua_newuserdata(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kSentinelKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, SentinelGc);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, const_cast<char*>(&kSentinelKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
    lua_pop(L, 1);  // unreferenced: the collector finalizes it at the end of its cycle
}

// A sentinel was finalized: a collection cycle ended. The next one marks the next cycle.
int SentinelGc(lua_State* L) {
    if (!g.running || RegistryOf(L) != g.registry) return 0;
    engine::profile::Instant("GC cycle");
    MakeSentinel(L);
    return 0;
}

// Replaces LuaJIT's process-wide CPU timer by a real-time one aimed at this (the main) thread,
// when LuaJIT's SIGPROF handler is what samples.
void StartOwnTimer() {
    g.ownTimer = false;
    struct sigaction sa {};
    if (sigaction(SIGPROF, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL ||
        sa.sa_handler == SIG_IGN)
        return;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGPROF;
    ev._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &ev, &g.timer) != 0) return;
    itimerspec every{};
    every.it_interval.tv_nsec = every.it_value.tv_nsec = Sampler::kIntervalUs * 1000L;
    if (timer_settime(g.timer, 0, &every, nullptr) != 0) {
        timer_delete(g.timer);
        return;
    }
    itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    g.ownTimer = true;
    engine::profile::SetSampleCost(1, Sampler::kIntervalUs * 1000L);
}

void Start(lua_State* L) {
    if (luaL_loadbuffer(L, "", 0, kFlushChunk) != 0) {
        lua_pop(L, 1);
        return;
    }
    g.flushRef = luaL_ref(L, LUA_REGISTRYINDEX);
    g.registry = RegistryOf(L);
    g.L = L;
    g.depth = 0;
    g.kept = g.dropped = 0;
    g.cpuStart = ProcessCpuNs();
    g.running = true;
    MakeSentinel(L);
    luaJIT_profile_start(L, "fi1", OnSample, nullptr);
    StartOwnTimer();
}

void Stop() {
    if (!g.running) return;
    // Ours first: a signal it still had pending arrives as this call returns, while LuaJIT's
    // handler is still there to take it.
    if (g.ownTimer) timer_delete(g.timer);
    g.ownTimer = false;
    luaJIT_profile_stop(g.L);
    luaL_unref(g.L, LUA_REGISTRYINDEX, g.flushRef);
    g.flushRef = LUA_NOREF;
    g.running = false;  // the sentinel left in the heap is not renewed
    g.registry = nullptr;
    g.L = nullptr;
    g.depth = 0;
}

}  // namespace

void Sampler::Sync(lua_State* L) {
    bool want = engine::profile::Tracing();
    if (want && !g.running) Start(L);
    else if (!want && g.running) Stop();
}

void Sampler::Forget(lua_State* L) {
    if (g.running && RegistryOf(L) == g.registry) Stop();
}

bool Sampler::running() { return g.running; }
long Sampler::kept() { return g.kept; }
long Sampler::dropped() { return g.dropped; }

void Sampler::Enter(lua_State* L) {
    ++g.depth;
    // Whatever sample is pending was taken in host code: let the empty chunk take it.
    g.flushing = true;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g.flushRef);
    if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
    g.flushing = false;
}

void Sampler::Leave() {
    if (g.depth > 0 && --g.depth == 0) engine::profile::EndSampledStack();
}

void HostCall::Enter(lua_State* L) {
    if (!g.running || RegistryOf(L) != g.registry) return;
    entered_ = true;
    Sampler::Enter(L);
}

}  // namespace lua
