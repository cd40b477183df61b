// The layer's own types: int64, ByteArray, and the natives of the base scripts.

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/Log.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/State.h"
#include "engine/lua/Values.h"

namespace {
// Channel shared by NativeError and Print, so what scripts report through either lands under the
// Lua domain.
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua {

namespace {

// --- int64 ------------------------------------------------------------------------------

bool ParseInt64(std::string_view s, int64_t& out) {
    // Blanks are cut by hand because from_chars accepts no leading whitespace.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t end = s.size();
    while (end > i && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    s = s.substr(i, end - i);
    // from_chars takes a minus sign but not a plus, so "+42" must lose its sign first.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    // The pointer test rejects trailing text: "12x" and "1.0" both stop early and fail, and a
    // value past 64 bits fails through ec.
    return ec == std::errc() && p == s.data() + s.size();
}

// An int64 operand: an int64 userdata, an integral number in range, or a decimal string.
int64_t CheckInt64(lua_State* L, int idx) {
    // The number test precedes the string test, so a number such as 1.5 raises here and is never
    // parsed as text.
    if (auto* b = detail::AsBox<detail::Int64Box>(L, idx, detail::kInt64Magic)) return b->value;
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double d = lua_tonumber(L, idx);
        // The upper bound is strict because 2^63-1 has no exact double: it rounds up to 2^63, and
        // casting that to int64_t would be undefined. The lower bound -2^63 is exact and therefore
        // allowed. NaN and infinities fall through to the error.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<int64_t>(d);
        luaL_error(L, "int64: %s is not an integer in range", lua_tostring(L, idx));
    }
    if (lua_type(L, idx) == LUA_TSTRING) {
        int64_t v = 0;
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        // The length from Lua is used rather than the terminator, so a string with an embedded
        // zero byte fails instead of being cut short.
        if (ParseInt64(std::string_view(s, n), v)) return v;
        luaL_error(L, "int64: '%s' is not a decimal integer in range", s);
    }
    luaL_error(L, "int64 expected, got %s", luaL_typename(L, idx));
    // Not reached, since luaL_error does not return; it only satisfies the compiler.
    return 0;
}

int I64New(lua_State* L) {
    int idx = lua_gettop(L) >= 2 && lua_istable(L, 1) ? 2 : 1;  // int64.new(x) or int64:new(x)
    // int64.new() and int64.new(nil) both give zero instead of an error.
    if (lua_isnoneornil(L, idx)) {
        PushInt64(L, 0);
        return 1;
    }
    PushInt64(L, CheckInt64(L, idx));
    return 1;
}

// The longest result, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
// room. It writes no terminator, hence the string is built from the end pointer.
std::string Int64Text(int64_t v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

int I64ToString(lua_State* L) {
    std::string s = Int64Text(CheckInt64(L, 1));
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}
// Above 2^53 a double cannot hold every integer, so the result may be rounded: 9007199254740993
// comes back as 9007199254740992.
int I64ToNumber(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(CheckInt64(L, 1)));
    return 1;
}
// Wrapping arithmetic (two's complement), as the server's 64-bit fields behave.
int I64Add(lua_State* L) {
    PushInt64(L, static_cast<int64_t>(static_cast<uint64_t>(CheckInt64(L, 1)) +
                                      static_cast<uint64_t>(CheckInt64(L, 2))));
    return 1;
}
int I64Sub(lua_State* L) {
    PushInt64(L, static_cast<int64_t>(static_cast<uint64_t>(CheckInt64(L, 1)) -
                                      static_cast<uint64_t>(CheckInt64(L, 2))));
    return 1;
}
int I64Mul(lua_State* L) {
    PushInt64(L, static_cast<int64_t>(static_cast<uint64_t>(CheckInt64(L, 1)) *
                                      static_cast<uint64_t>(CheckInt64(L, 2))));
    return 1;
}
// Division truncates toward zero as in C++, so -7 / 2 gives -3.
int I64Div(lua_State* L) {
    int64_t a = CheckInt64(L, 1), b = CheckInt64(L, 2);
    if (b == 0) return luaL_error(L, "int64: division by zero");
    // The one quotient that does not fit, 2^63, wraps back to the minimum like the other
    // operators; the plain division would be undefined and traps on some processors.
    if (a == std::numeric_limits<int64_t>::min() && b == -1) PushInt64(L, a);
    else PushInt64(L, a / b);
    return 1;
}
// The remainder takes the sign of the dividend, matching I64Div: -7 % 2 gives -1, where Lua's own
// % on numbers gives 1.
int I64Mod(lua_State* L) {
    int64_t a = CheckInt64(L, 1), b = CheckInt64(L, 2);
    if (b == 0) return luaL_error(L, "int64: division by zero");
    // Every integer divides evenly by -1, and answering directly avoids the overflow of minimum %
    // -1.
    if (b == -1) PushInt64(L, 0);
    else PushInt64(L, a % b);
    return 1;
}
// Subtracting from an unsigned zero lets the minimum value negate to itself without signed
// overflow.
int I64Unm(lua_State* L) {
    PushInt64(L, static_cast<int64_t>(0 - static_cast<uint64_t>(CheckInt64(L, 1))));
    return 1;
}
// Lua 5.1 rules call __eq only when both operands are userdata, so x == 5 is false without
// reaching this function. Scripts compare mixed operands with int64.equals.
int I64Eq(lua_State* L) {
    lua_pushboolean(L, CheckInt64(L, 1) == CheckInt64(L, 2));
    return 1;
}
// Lua evaluates a > b as b < a and a >= b as b <= a, so this and I64Le cover all four orderings.
int I64Lt(lua_State* L) {
    lua_pushboolean(L, CheckInt64(L, 1) < CheckInt64(L, 2));
    return 1;
}
int I64Le(lua_State* L) {
    lua_pushboolean(L, CheckInt64(L, 1) <= CheckInt64(L, 2));
    return 1;
}
// Either operand may be the int64, so both are checked. Each is pushed as a string or number, left
// one first, and lua_concat joins the two copies: an int64 5 .. "x" gives "5x".
int I64Concat(lua_State* L) {
    for (int i = 1; i <= 2; ++i) {
        if (detail::AsBox<detail::Int64Box>(L, i, detail::kInt64Magic)) {
            std::string s = Int64Text(CheckInt64(L, i));
            lua_pushlstring(L, s.data(), s.size());
        } else {
            luaL_checkany(L, i);
            lua_pushvalue(L, i);
            // Only strings and numbers pass. A table or boolean raises here, with wording like
            // Lua's own error.
            if (!lua_isstring(L, -1))
                return luaL_error(L, "attempt to concatenate a %s value", luaL_typename(L, i));
        }
    }
    lua_concat(L, 2);
    return 1;
}
int I64Equals(lua_State* L) {
    lua_pushboolean(L, CheckInt64(L, 1) == CheckInt64(L, 2));
    return 1;
}

// Leaves the stack as it found it. The metatable is stored in the registry under the address of
// kInt64Meta, a key that no script string can collide with.
void OpenInt64(lua_State* L) {
    lua_newtable(L);  // int64
    const luaL_Reg fns[] = {{"new", I64New},
                            {"tostring", I64ToString},
                            {"tonumber", I64ToNumber},
                            {"equals", I64Equals},
                            {nullptr, nullptr}};
    luaL_register(L, nullptr, fns);
    // setglobal consumes this copy; the original stays on the stack to become __index below.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "int64");

    lua_pushlightuserdata(L, const_cast<char*>(&detail::kInt64Meta));
    lua_newtable(L);
    const luaL_Reg meta[] = {{"__tostring", I64ToString},
                             {"__add", I64Add},
                             {"__sub", I64Sub},
                             {"__mul", I64Mul},
                             {"__div", I64Div},
                             {"__mod", I64Mod},
                             {"__unm", I64Unm},
                             {"__eq", I64Eq},
                             {"__lt", I64Lt},
                             {"__le", I64Le},
                             {"__concat", I64Concat},
                             {nullptr, nullptr}};
    luaL_register(L, nullptr, meta);
    // The stack holds the int64 table, the registry key and the metatable, so -3 is the int64
    // table.
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");  // x:tonumber(), x:tostring()
    lua_pushliteral(L, "int64");
    lua_setfield(L, -2, "__name");
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
}

// --- ByteArray ------------------------------------------------------------------------------

detail::BytesBox* CheckBytes(lua_State* L, int idx) {
    auto* b = detail::AsBox<detail::BytesBox>(L, idx, detail::kBytesMagic);
    if (!b) luaL_error(L, "ByteArray expected, got %s", luaL_typename(L, idx));
    return b;
}

// Indexes are 0-based. The test is written as a negated equality so that NaN fails it too. Callers
// make sure the key is a number first.
size_t CheckIndex(lua_State* L, detail::BytesBox* b, int idx) {
    double d = lua_tonumber(L, idx);
    if (!(d == std::trunc(d)) || d < 0 || d >= static_cast<double>(b->bytes.size()))
        luaL_error(L, "ByteArray index %s out of range (Length %d)", lua_tostring(L, idx),
                   static_cast<int>(b->bytes.size()));
    return static_cast<size_t>(d);
}

// Numbers read a byte, "Length" gives the size, and other keys are looked up in the global
// ByteArray table, which is how b:ToString() resolves. The global is fetched on each call, so
// functions added to it later are found as well.
int BytesIndex(lua_State* L) {
    auto* b = CheckBytes(L, 1);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushnumber(L, b->bytes[CheckIndex(L, b, 2)]);
        return 1;
    }
    const char* k = lua_tostring(L, 2);
    if (k && std::strcmp(k, "Length") == 0) {
        lua_pushnumber(L, static_cast<lua_Number>(b->bytes.size()));
        return 1;
    }
    lua_getglobal(L, "ByteArray");
    if (!lua_istable(L, -1)) return 0;
    lua_pushvalue(L, 2);
    // The raw read yields nil for an unknown name instead of running a metamethod.
    lua_rawget(L, -2);
    return 1;
}

int BytesNewIndex(lua_State* L) {
    auto* b = CheckBytes(L, 1);
    if (lua_type(L, 2) != LUA_TNUMBER)
        return luaL_error(L, "ByteArray: cannot set field '%s'", lua_tostring(L, 2));
    size_t i = CheckIndex(L, b, 2);
    double v = luaL_checknumber(L, 3);
    // Signed and unsigned spellings of a byte are both taken: -1 is stored as 255 and -128 as 128.
    // Reads return 0 to 255.
    if (!(v == std::trunc(v)) || v < -128 || v > 255)
        return luaL_error(L, "ByteArray: %s is not a byte value", lua_tostring(L, 3));
    b->bytes[i] = static_cast<uint8_t>(static_cast<int>(v));
    return 0;
}

int BytesLen(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(CheckBytes(L, 1)->bytes.size()));
    return 1;
}
int BytesToString(lua_State* L) {
    auto* b = CheckBytes(L, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(b->bytes.data()), b->bytes.size());
    return 1;
}
// Lua frees the userdata block without running C++ destructors, so the vector inside must be
// destroyed here or its storage would leak.
int BytesGc(lua_State* L) {
    if (auto* b = detail::AsBox<detail::BytesBox>(L, 1, detail::kBytesMagic)) {
        b->~BytesBox();
        b->magic = 0;
    }
    return 0;
}
// Compares contents, not identity: two separate arrays with the same bytes are equal.
int BytesEq(lua_State* L) {
    auto* a = detail::AsBox<detail::BytesBox>(L, 1, detail::kBytesMagic);
    auto* b = detail::AsBox<detail::BytesBox>(L, 2, detail::kBytesMagic);
    lua_pushboolean(L, a && b && a->bytes == b->bytes);
    return 1;
}
int BytesNew(lua_State* L) {
    // Accepts both ByteArray.New(x) and ByteArray:New(x); in the second form the table itself is
    // argument 1.
    int idx = lua_istable(L, 1) && lua_gettop(L) >= 2 ? 2 : 1;
    // The exact type is tested, so the string "16" is not taken as a length.
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double n = lua_tonumber(L, idx);
        // The negated form also refuses NaN. Lengths must be whole and below 1e9; the new array is
        // filled with zeros.
        if (!(n >= 0 && n == std::trunc(n) && n < 1e9))
            return luaL_error(L, "ByteArray.New: bad length");
        PushBytes(L, Bytes(static_cast<size_t>(n), 0));
        return 1;
    }
    size_t n = 0;
    const uint8_t* p = ToBytes(L, idx, &n);
    if (!p && !lua_isnoneornil(L, idx))
        return luaL_error(L, "ByteArray.New: length, string or ByteArray expected");
    // With nil or no argument there is no source pointer, and the result is an empty array.
    PushBytes(L, p ? Bytes(p, p + n) : Bytes());
    return 1;
}

void OpenBytes(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, BytesNew);
    lua_setfield(L, -2, "New");
    lua_pushcfunction(L, BytesToString);
    lua_setfield(L, -2, "ToString");
    lua_setglobal(L, "ByteArray");

    lua_pushlightuserdata(L, const_cast<char*>(&detail::kBytesMeta));
    lua_newtable(L);
    const luaL_Reg meta[] = {{"__index", BytesIndex}, {"__newindex", BytesNewIndex},
                             {"__len", BytesLen},     {"__tostring", BytesToString},
                             {"__gc", BytesGc},       {"__eq", BytesEq},
                             {nullptr, nullptr}};
    luaL_register(L, nullptr, meta);
    lua_pushliteral(L, "ByteArray");
    lua_setfield(L, -2, "__name");
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// --- natives of the base scripts ----------------------------------------------------------

int NativeError(lua_State* L) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (!s) return 0;
    kLog.Error(std::string_view(s, n));
    return 0;
}

// print(...): the arguments through tostring, tab-separated, into the log one line each with
// the tag "lua: ", so script output lands in --log-file, in order with the shell's own lines,
// and is written out before the next statement runs.
int Print(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    std::string text;
    for (int i = 1; i <= n; ++i) {
        // The tostring function stays on top between rounds: a copy is called, and the result is
        // popped once its text has been appended.
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) text += '\t';
        text.append(s, len);
        lua_pop(L, 1);
    }
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The start == 0 case keeps print() with no arguments as one blank line. Text ending
            // in a newline, such as "a\n", adds no blank line after "a".
            if (start < text.size() || start == 0) kLog.Info("lua: {}", text.substr(start));
            break;
        }
        kLog.Info("lua: {}", text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}

}  // namespace

// Call after the standard libraries are open: the _LOADED table must exist, and opening the base
// library later would put its own print back.
void OpenBuiltins(lua_State* L) {
    int top = lua_gettop(L);
    OpenInt64(L);
    OpenBytes(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_newtable(L);
    lua_pushcfunction(L, NativeError);
    lua_setfield(L, -2, "error");
    // An entry in _LOADED makes require("base.native") return this table at once, without asking
    // any searcher.
    lua_setfield(L, -2, "base.native");
    lua_pop(L, 1);
    bind::OpenValues(L);
    bind::OpenMemoryStream(L);
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    lua_settop(L, top);
}

}  // namespace lua
