// Bound call overhead: a C++ method bound with lua::Class, called 10 million times from a Lua
// loop, against a hand-written lua_CFunction doing the same work (self check with
// luaL_checkudata, argument check, the call, the result).

#include <benchmark/benchmark.h>

#include "engine/lua/Binder.h"
#include "engine/lua/State.h"

namespace {

struct Counter {
    int64_t total = 0;
    int Add(int n) {
        total += n;
        return static_cast<int>(total & 0xFFFF);
    }
    int value = 7;
};

constexpr const char* kLoopMethod = "local c = counter; local s = 0; for i = 1, 10000000 do s = s + c:Add(1) end; return s";
constexpr const char* kLoopField = "local c = counter; local s = 0; for i = 1, 10000000 do s = s + c.value end; return s";

int RawAdd(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
    int n = static_cast<int>(luaL_checkinteger(L, 2));
    lua_pushinteger(L, c->Add(n));
    return 1;
}
int RawIndex(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
    const char* k = luaL_checkstring(L, 2);
    if (k[0] == 'v') {
        lua_pushinteger(L, c->value);
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), k);
    return 1;
}

std::unique_ptr<lua::State> MakeState(bool bound, Counter* counter) {
    auto s = lua::State::Create();
    lua_State* L = s->L();
    if (bound) {
        lua::Class<Counter>(L, "Counter").method("Add", &Counter::Add).var("value", &Counter::value);
        lua::Push(L, counter);
    } else {
        *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = counter;
        luaL_newmetatable(L, "RawCounter");
        lua_newtable(L);
        lua_pushcfunction(L, RawAdd);
        lua_setfield(L, -2, "Add");
        lua_pushcclosure(L, RawIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    lua_setglobal(L, "counter");
    return s;
}

void RunLoop(benchmark::State& st, bool bound, const char* code) {
    Counter counter;
    auto s = MakeState(bound, &counter);
    lua_State* L = s->L();
    if (luaL_loadstring(L, code) != 0) st.SkipWithError(lua_tostring(L, -1));
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            st.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

void BM_BoundMethod10M(benchmark::State& st) { RunLoop(st, true, kLoopMethod); }
void BM_RawMethod10M(benchmark::State& st) { RunLoop(st, false, kLoopMethod); }
void BM_BoundField10M(benchmark::State& st) { RunLoop(st, true, kLoopField); }
void BM_RawField10M(benchmark::State& st) { RunLoop(st, false, kLoopField); }
BENCHMARK(BM_BoundMethod10M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawMethod10M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BoundField10M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawField10M)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
