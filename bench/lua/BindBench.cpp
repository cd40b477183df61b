// The binder against hand-written lua_CFunctions doing the same work, 10 million operations a
// figure from a Lua loop: variable reads and writes, an instance method, a static function and
// an overloaded method (third of three forms). Each pair must return the same checksum, or no
// figure is printed. Output: one line per pair, "NAME OURS_MS ANCHOR_MS", medians of 5 runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/lua/Binder.h"
#include "engine/lua/State.h"

namespace {

// Times five Lua loops against one C++ object reached in two ways: through the binder's class, and
// through the hand-written C functions below. MakeState builds a Lua state for either side under
// the same global names, so one script text runs on both. RunOnce times that script on a fresh
// state and object and folds the object's final fields into a checksum. main alternates the two
// sides, compares checksums after each round and prints medians only for pairs that agreed
// throughout.
struct Counter {
    int64_t total = 0;
    int value = 7;
    int Add(int n) {
        total += n;
        // The mask keeps the result within 0..65535 while total goes on growing: after 10,000,000
        // calls of Add(1) total is 10,000,000 and the call returns 38,528.
        return static_cast<int>(total & 0xFFFF);
    }
    static int Twice(int n) { return (n * 2) & 0xFFFF; }
    int Put(int n) { return n; }
    int Put(const std::string& s) { return static_cast<int>(s.size()); }
    int Put(int a, int b) { return (a + b) & 0xFFFF; }
};

struct Pair {
    const char* name;
    const char* loop;  // the same text for both sides
};
// Each loop first copies its object or function into a local, so the global lookup happens once
// and not in each of the 10 million passes. The returned value feeds the checksum, and the name is
// what the program's second argument is matched against.
const Pair kPairs[] = {
    {"var_read_10m",
     "local c = counter; local s = 0; for i = 1, 10000000 do s = s + c.value end; return s"},
    {"var_write_10m",
     "local c = counter; for i = 1, 10000000 do c.value = i % 1000 end; return c.value"},
    {"instance_call_10m",
     "local c = counter; local s = 0; for i = 1, 10000000 do s = s + c:Add(1) end; return s"},
    {"static_call_10m",
     "local f = Counter.Twice; local s = 0; for i = 1, 10000000 do s = s + f(i) end; return s"},
    {"overloaded_call_10m",
     "local c = counter; local s = 0; for i = 1, 10000000 do s = s + c:Put(i, 1) end; return s"},
};

// The userdata holds only a pointer, so the Counter belongs to the caller and must outlive the
// state. luaL_checkudata raises a Lua error and does not return when argument 1 has another
// metatable.
Counter* RawSelf(lua_State* L) {
    return *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
}
int RawAdd(lua_State* L) {
    Counter* c = RawSelf(L);
    lua_pushinteger(L, c->Add(static_cast<int>(luaL_checkinteger(L, 2))));
    return 1;
}
int RawTwice(lua_State* L) {
    // The script calls this with a dot and not a colon, so the number is argument 1; in the
    // instance methods argument 1 is the object.
    lua_pushinteger(L, Counter::Twice(static_cast<int>(luaL_checkinteger(L, 1))));
    return 1;
}
// The overload choice by hand: count, then types.
int RawPut(lua_State* L) {
    Counter* c = RawSelf(L);
    // The count includes the object itself, so c:Put(i, 1) arrives as 3 and selects the last form.
    int n = lua_gettop(L);
    // lua_type tells a number from a numeric string, which lua_isnumber would also accept; with
    // that, "5" would never reach the string form.
    if (n == 2 && lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushinteger(L, c->Put(static_cast<int>(lua_tointeger(L, 2))));
    } else if (n == 2 && lua_type(L, 2) == LUA_TSTRING) {
        lua_pushinteger(L, c->Put(std::string(lua_tostring(L, 2))));
    } else if (n == 3 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER) {
        lua_pushinteger(L, c->Put(static_cast<int>(lua_tointeger(L, 2)),
                                  static_cast<int>(lua_tointeger(L, 3))));
    } else {
        return luaL_error(L, "invalid arguments to method: Counter.Put");
    }
    return 1;
}
// Serves reads of fields and lookups of methods alike. Names starting with "va" yield the value;
// others, such as "Add" and "Put", are looked up in the method table kept as upvalue 1, where an
// absent name gives nil.
int RawIndex(lua_State* L) {
    Counter* c = RawSelf(L);
    const char* k = luaL_checkstring(L, 2);
    if (k[0] == 'v' && k[1] == 'a') {
        lua_pushinteger(L, c->value);
        return 1;
    }
    lua_getfield(L, lua_upvalueindex(1), k);
    return 1;
}
int RawNewIndex(lua_State* L) {
    Counter* c = RawSelf(L);
    const char* k = luaL_checkstring(L, 2);
    if (k[0] != 'v') return luaL_error(L, "unknown field %s", k);
    // For an __newindex call the stack holds the object, the key and the new value, in that order.
    c->value = static_cast<int>(luaL_checkinteger(L, 3));
    return 0;
}

// Both branches must end with the object on top of the stack, because the shared lua_setglobal
// after them pops it into "counter". The scripts also need a global "Counter" table holding Twice.
std::unique_ptr<lua::State> MakeState(bool bound, Counter* counter) {
    auto s = lua::State::Create();
    lua_State* L = s->L();
    if (bound) {
        lua::Class<Counter>(L, "Counter")
            .method("Add", &Counter::Add)
            .staticMethod("Twice", &Counter::Twice)
            .method("Put", lua::overload<int>(&Counter::Put),
                    lua::overload<const std::string&>(&Counter::Put),
                    lua::overload<int, int>(&Counter::Put))
            .var("value", &Counter::value);
        lua::Push(L, counter);
    } else {
        lua_newtable(L);
        lua_pushcfunction(L, RawTwice);
        lua_setfield(L, -2, "Twice");
        lua_setglobal(L, "Counter");
        *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = counter;
        // From here the stack is userdata, metatable, method table, and the negative indices below
        // depend on that order.
        luaL_newmetatable(L, "RawCounter");
        lua_newtable(L);
        lua_pushcfunction(L, RawAdd);
        lua_setfield(L, -2, "Add");
        lua_pushcfunction(L, RawPut);
        lua_setfield(L, -2, "Put");
        // This pops the method table and makes it the closure's upvalue, leaving the metatable at
        // -2 for the __index assignment that follows.
        lua_pushcclosure(L, RawIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, RawNewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);
    }
    lua_setglobal(L, "counter");
    return s;
}

// Milliseconds of one run of `code`, and its checksum; negative on a script error.
double RunOnce(bool bound, const char* code, double& checksum) {
    // Declared before the state so that it is destroyed after it: the state holds a raw pointer to
    // this object. A new one per run also starts total at 0 and value at 7.
    Counter counter;
    auto s = MakeState(bound, &counter);
    lua_State* L = s->L();
    // Compiling happens before the clock starts, so only execution is measured.
    if (luaL_loadstring(L, code) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return -1;
    }
    auto t0 = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s: %s\n", bound ? "bound" : "raw", lua_tostring(L, -1));
        return -1;
    }
    auto t1 = std::chrono::steady_clock::now();
    // Adding the object's fields catches calls or writes that never reached it. For var_read_10m
    // the sum is 70,000,000 + 0 + 7 = 70,000,007, well within what a double holds exactly.
    checksum = lua_tonumber(L, -1) + static_cast<double>(counter.total) + counter.value;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; for an
// even count the upper middle is returned, so four values give index 2.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the lower bound turns this into one run,
    // which also keeps Median's input from being empty.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // An optional second argument names the one pair to run (for profiling a single figure).
    const char* only = argc > 2 ? argv[2] : nullptr;
    int status = 0;
    for (const Pair& p : kPairs) {
        if (only && std::string(only) != p.name) continue;
        std::vector<double> ours, anchor;
        double sumOurs = 0, sumAnchor = 0;
        bool ok = true;
        for (int i = 0; i < runs && ok; ++i) {
            // Alternating sides: a busy moment of the machine hits both.
            double a = RunOnce(true, p.loop, sumOurs), b = RunOnce(false, p.loop, sumAnchor);
            // RunOnce reports failure as a negative time, so the signs are tested along with the
            // checksums. A false result also ends the loop over runs.
            ok = a >= 0 && b >= 0 && sumOurs == sumAnchor;
            ours.push_back(a);
            anchor.push_back(b);
        }
        if (!ok) {
            std::fprintf(stderr, "%s: a side failed or the checksums differ (%.0f, %.0f)\n", p.name,
                         sumOurs, sumAnchor);
            status = 1;
            // A failed pair prints no figure but the remaining pairs still run; the exit status
            // stays 1.
            continue;
        }
        std::printf("%s %.1f %.1f\n", p.name, Median(ours), Median(anchor));
    }
    return status;
}
