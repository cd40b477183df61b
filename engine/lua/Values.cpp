// Vector2, Vector3, Quaternion and Color as userdata values with fields, arithmetic and
// constants. Every constant read gives a fresh copy: values are references in Lua, and a
// shared Vector3.zero would change for everyone on the first `v.x = 1`.

#include "engine/lua/Values.h"

#include <cstdio>
#include <cstring>

#include "engine/lua/LuaValue.h"

namespace lua::bind {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

// Per-type names and component access, which let one set of templates serve all four value types.
// ToString and New pass loop positions straight to at(), so each entry's index must equal its
// place in fields.
template <typename T>
struct Traits;

struct Field {
    const char* name;
    int index;
};

template <>
struct Traits<Vector2> {
    static constexpr const char* name = "Vector2";
    // The last arm takes every index not tested before it, so callers pass only indices below the
    // size of fields.
    static float* at(Vector2& v, int i) { return i == 0 ? &v.x : &v.y; }
    static constexpr Field fields[] = {{"x", 0}, {"y", 1}};
};
template <>
struct Traits<Vector3> {
    static constexpr const char* name = "Vector3";
    static float* at(Vector3& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : &v.z; }
    static constexpr Field fields[] = {{"x", 0}, {"y", 1}, {"z", 2}};
};
template <>
struct Traits<Quaternion> {
    static constexpr const char* name = "Quaternion";
    static float* at(Quaternion& v, int i) {
        return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : &v.w;
    }
    static constexpr Field fields[] = {{"x", 0}, {"y", 1}, {"z", 2}, {"w", 3}};
};
template <>
struct Traits<Color> {
    static constexpr const char* name = "Color";
    static float* at(Color& v, int i) {
        return i == 0 ? &v.r : i == 1 ? &v.g : i == 2 ? &v.b : &v.a;
    }
    static constexpr Field fields[] = {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}};
};

// Returns a reference into the Lua-owned value, so writes through it are seen by every script
// variable holding that value. luaL_error does not return, which is why b can be dereferenced
// after the test.
template <typename T>
T& Check(lua_State* L, int i) {
    auto* b = ValueStack<T>::box(L, i);
    if (!b) luaL_error(L, "%s expected, got %s", Traits<T>::name, luaL_typename(L, i));
    return b->value;
}
template <typename T>
void PushV(lua_State* L, const T& v) {
    ValueStack<T>::push(L, v);
}
// Components are floats while Lua numbers are doubles: after v.x = 0.1, reading v.x gives about
// 0.100000001, which does not equal 0.1. Numeric strings are accepted too, as luaL_checknumber
// converts them.
float Num(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

// Gives -1 for a name that is no field: "z" is 2 for Vector3 and -1 for Vector2.
int FieldIndex(const Field* f, size_t n, const char* k) {
    for (size_t i = 0; i < n; ++i)
        if (std::strcmp(f[i].name, k) == 0) return f[i].index;
    return -1;
}

// Computed read-only properties; true when `k` was one.
bool Property(lua_State* L, const Vector2& v, const char* k) {
    // For (3, 4) the length is 5 and normalized is (0.6, 0.8). At a length of 1e-5 or less,
    // normalized gives a default Vector2 instead of dividing by almost nothing. An unknown name
    // pushes nothing, so Index can go on to the methods.
    float m = std::sqrt(v.x * v.x + v.y * v.y);
    if (!std::strcmp(k, "magnitude")) lua_pushnumber(L, m);
    else if (!std::strcmp(k, "sqrMagnitude")) lua_pushnumber(L, v.x * v.x + v.y * v.y);
    else if (!std::strcmp(k, "normalized")) PushV(L, m > 1e-5f ? v / m : Vector2{});
    else return false;
    return true;
}
bool Property(lua_State* L, const Vector3& v, const char* k) {
    if (!std::strcmp(k, "magnitude")) lua_pushnumber(L, v.magnitude());
    else if (!std::strcmp(k, "sqrMagnitude")) lua_pushnumber(L, v.sqrMagnitude());
    else if (!std::strcmp(k, "normalized")) PushV(L, v.normalized());
    else return false;
    return true;
}
bool Property(lua_State* L, const Quaternion& q, const char* k) {
    if (!std::strcmp(k, "eulerAngles")) PushV(L, q.eulerAngles());
    else if (!std::strcmp(k, "inverse")) PushV(L, q.inverse());
    else return false;
    return true;
}
// Color has no computed properties, but Index calls Property for every type, so the overload must
// exist.
bool Property(lua_State*, const Color&, const char*) { return false; }

// Looks a key up as a field, then as a computed property, then in the class table held as upvalue
// 1. An unknown key reads as nil, whereas writing one through NewIndex raises an error.
template <typename T>
int Index(lua_State* L) {
    T& v = Check<T>(L, 1);
    if (const char* k = lua_tostring(L, 2); k && lua_type(L, 2) == LUA_TSTRING) {
        int i = FieldIndex(Traits<T>::fields, std::size(Traits<T>::fields), k);
        if (i >= 0) {
            lua_pushnumber(L, *Traits<T>::at(v, i));
            return 1;
        }
        if (Property(L, v, k)) return 1;
    }
    lua_pushvalue(L, 2);
    // The raw read skips the class table's own __index, so constants are not reachable from a
    // value: Vector3.up works, v.up is nil. Functions that scripts add to the class table do
    // become methods.
    lua_rawget(L, lua_upvalueindex(1));  // methods in the class table
    return 1;
}

template <typename T>
int NewIndex(lua_State* L) {
    T& v = Check<T>(L, 1);
    // Testing the type first keeps lua_tostring from converting a number key in place, so v[1] = 0
    // reports the field as 'number'. Computed properties are not in fields, so assigning
    // v.magnitude fails here as well.
    const char* k = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    int i = k ? FieldIndex(Traits<T>::fields, std::size(Traits<T>::fields), k) : -1;
    if (i < 0)
        return luaL_error(L, "%s has no field '%s'", Traits<T>::name, k ? k : luaL_typename(L, 2));
    *Traits<T>::at(v, i) = Num(L, 3);
    return 0;
}

// Lua calls __eq only when both operands have the same handler, and each type registers its own;
// comparing a Vector2 with a Vector3 is therefore simply false and never reaches Check.
template <typename T>
int Eq(lua_State* L) {
    lua_pushboolean(L, Check<T>(L, 1) == Check<T>(L, 2));
    return 1;
}

template <typename T>
int ToString(lua_State* L) {
    T& v = Check<T>(L, 1);
    // snprintf bounds the text to this buffer, so components near the float limit are cut short
    // rather than written past the end.
    char buf[128];
    constexpr size_t n = std::size(Traits<T>::fields);
    float f[4] = {};
    // Values that print as zero print without a sign ("-0.00" reads like a bug).
    const float zero = std::is_same_v<T, Color> ? 5e-4f : n == 4 ? 5e-6f : 5e-3f;
    for (size_t i = 0; i < n; ++i) {
        f[i] = *Traits<T>::at(v, static_cast<int>(i));
        if (std::fabs(f[i]) < zero) f[i] = 0;
    }
    if constexpr (std::is_same_v<T, Color>)
        std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", f[0], f[1], f[2], f[3]);
    else if constexpr (n == 2) std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", f[0], f[1]);
    else if constexpr (n == 3)
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", f[0], f[1], f[2]);
    else std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", f[0], f[1], f[2], f[3]);
    lua_pushstring(L, buf);
    return 1;
}

// New(fields...): missing trailing fields take the type's defaults.
template <typename T>
int New(lua_State* L) {
    // A call through __call passes the class table as argument 1, which shifts the components by
    // one: Vector3(1, 2) reads indices 2, 3 and 4, finds the last absent and gives (1, 2, 0).
    // Color and Quaternion keep the component that T v{} set instead of 0. A nil in the middle is
    // treated like a missing one.
    int base = lua_istable(L, 1) ? 2 : 1;  // Vector3.New(...) or Vector3(...) via __call
    T v{};
    constexpr size_t n = std::size(Traits<T>::fields);
    for (size_t i = 0; i < n; ++i) {
        int idx = base + static_cast<int>(i);
        if (!lua_isnoneornil(L, idx)) *Traits<T>::at(v, static_cast<int>(i)) = Num(L, idx);
        else if constexpr (!std::is_same_v<T, Color> && !std::is_same_v<T, Quaternion>)
            *Traits<T>::at(v, static_cast<int>(i)) = 0;
    }
    PushV(L, v);
    return 1;
}

template <typename T>
int Add(lua_State* L) {
    PushV(L, Check<T>(L, 1) + Check<T>(L, 2));
    return 1;
}
// Like the other operators, builds a new value and leaves both operands as they were.
template <typename T>
int Sub(lua_State* L) {
    PushV(L, Check<T>(L, 1) - Check<T>(L, 2));
    return 1;
}
template <typename T>
int Unm(lua_State* L) {
    PushV(L, Check<T>(L, 1) * -1.0f);
    return 1;
}
// Lua passes the operands in source order, so 2 * v arrives with the number at index 1 and v * 2
// with it at index 2. Two values multiply only for Color. The type test is strict, so a numeric
// string does not count as a number here.
template <typename T>
int Mul(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) PushV(L, Check<T>(L, 2) * Num(L, 1));
    else if (lua_type(L, 2) == LUA_TNUMBER) PushV(L, Check<T>(L, 1) * Num(L, 2));
    else if constexpr (std::is_same_v<T, Color>) PushV(L, Check<T>(L, 1) * Check<T>(L, 2));
    else return luaL_error(L, "%s can only be multiplied by a number", Traits<T>::name);
    return 1;
}
template <typename T>
int Div(lua_State* L) {
    // The divisor must be at index 2, so 1 / v fails here with an argument error.
    float s = Num(L, 2);
    if constexpr (std::is_same_v<T, Color>) PushV(L, Check<T>(L, 1) * (1.0f / s));
    else PushV(L, Check<T>(L, 1) / s);
    return 1;
}
// The right operand selects the overload, a Vector3 or another Quaternion. The reverse, v * q,
// never gets here: Lua tries the left operand's __mul first, and Mul<Vector3> raises its error.
int QuatMul(lua_State* L) {
    Quaternion& q = Check<Quaternion>(L, 1);
    if (ValueStack<Vector3>::box(L, 2)) PushV(L, q * Check<Vector3>(L, 2));
    else PushV(L, q * Check<Quaternion>(L, 2));
    return 1;
}
// Negates all four components, which gives a different value that stands for the same rotation.
int QuatUnm(lua_State* L) {
    Quaternion q = Check<Quaternion>(L, 1);
    PushV(L, Quaternion(-q.x, -q.y, -q.z, -q.w));
    return 1;
}

template <typename T>
struct Constant {
    const char* name;
    T value;
};

// Runs only for keys the class table lacks, so New and the statics are found before any constant.
// The upvalues are the array's address and its length; an unknown name returns no result, which
// Lua reads as nil.
template <typename T>
int ClassIndex(lua_State* L) {
    auto* list = static_cast<const Constant<T>*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    if (const char* k = lua_tostring(L, 2)) {
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(list[i].name, k) == 0) {
                PushV(L, list[i].value);
                return 1;
            }
        }
    }
    return 0;
}

// Creates the class table and the metatable; leaves nothing on the stack.
template <typename T, size_t N>
void Open(lua_State* L, const luaL_Reg* statics, const luaL_Reg* meta,
          const Constant<T> (&constants)[N]) {
    // The class table stays at cls until the final setglobal pops it; everything pushed above it
    // is consumed on the way.
    lua_newtable(L);  // class table
    int cls = lua_gettop(L);
    lua_pushcfunction(L, New<T>);
    lua_setfield(L, cls, "New");
    if (statics) luaL_register(L, nullptr, statics);

    lua_newtable(L);  // class table's metatable: constants, call
    // Only the pointer is stored, so the constants array must outlive the Lua state; statics and
    // meta are copied by luaL_register and may be locals.
    lua_pushlightuserdata(L, const_cast<Constant<T>*>(constants));
    lua_pushinteger(L, static_cast<lua_Integer>(N));
    lua_pushcclosure(L, ClassIndex<T>, 2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, New<T>);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, cls);

    // The key goes on first, so that the rawset below finds key and metatable in order and files
    // the metatable in the registry under an address unique to T.
    lua_pushlightuserdata(L, const_cast<char*>(&detail::kValueTag<T>));
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushvalue(L, cls);
    // Index gets the class table as its upvalue, which is how v:Dot(w) and Vector3.Dot(v, w) reach
    // the same function.
    lua_pushcclosure(L, Index<T>, 1);
    lua_setfield(L, mt, "__index");
    lua_pushcfunction(L, NewIndex<T>);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, Eq<T>);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, ToString<T>);
    lua_setfield(L, mt, "__tostring");
    lua_pushstring(L, Traits<T>::name);
    lua_setfield(L, mt, "__name");
    luaL_register(L, nullptr, meta);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_setglobal(L, Traits<T>::name);
}

// --- statics and methods -------------------------------------------------------------------

int V3Distance(lua_State* L) {
    lua_pushnumber(L, Vector3::Distance(Check<Vector3>(L, 1), Check<Vector3>(L, 2)));
    return 1;
}
int V3Dot(lua_State* L) {
    lua_pushnumber(L, Vector3::Dot(Check<Vector3>(L, 1), Check<Vector3>(L, 2)));
    return 1;
}
int V3Cross(lua_State* L) {
    PushV(L, Vector3::Cross(Check<Vector3>(L, 1), Check<Vector3>(L, 2)));
    return 1;
}
int V3Lerp(lua_State* L) {
    // Clamping keeps the result between the endpoints: t = 1.5 counts as 1.
    float t = std::clamp(Num(L, 3), 0.0f, 1.0f);
    PushV(L, Vector3::Lerp(Check<Vector3>(L, 1), Check<Vector3>(L, 2), t));
    return 1;
}
int V3Scale(lua_State* L) {
    PushV(L, Vector3::Scale(Check<Vector3>(L, 1), Check<Vector3>(L, 2)));
    return 1;
}
// Changes the value in place, so every variable sharing it sees the new components. All three
// numbers are read before the assignment, so a bad argument raises an error and leaves v
// untouched.
int V3Set(lua_State* L) {
    Vector3& v = Check<Vector3>(L, 1);
    v = {Num(L, 2), Num(L, 3), Num(L, 4)};
    return 0;
}
// The in-place counterpart of v.normalized, which leaves v alone and returns a new value.
int V3Normalize(lua_State* L) {
    Vector3& v = Check<Vector3>(L, 1);
    v = v.normalized();
    return 0;
}
// Assignment in Lua shares the userdata; Clone is how a script gets an independent copy to modify.
int V3Clone(lua_State* L) {
    PushV(L, Check<Vector3>(L, 1));
    return 1;
}
int V2Distance(lua_State* L) {
    // For (1, 1) and (4, 5) the difference is (-3, -4) and the distance 5.
    Vector2 d = Check<Vector2>(L, 1) - Check<Vector2>(L, 2);
    lua_pushnumber(L, std::sqrt(d.x * d.x + d.y * d.y));
    return 1;
}
int V2Dot(lua_State* L) {
    Vector2 a = Check<Vector2>(L, 1), b = Check<Vector2>(L, 2);
    lua_pushnumber(L, a.x * b.x + a.y * b.y);
    return 1;
}
int V2Lerp(lua_State* L) {
    Vector2 a = Check<Vector2>(L, 1), b = Check<Vector2>(L, 2);
    float t = std::clamp(Num(L, 3), 0.0f, 1.0f);
    // From (0, 0) to (10, 20) at t = 0.25 this gives (2.5, 5).
    PushV(L, a + (b - a) * t);
    return 1;
}
int V2Set(lua_State* L) {
    Vector2& v = Check<Vector2>(L, 1);
    v = {Num(L, 2), Num(L, 3)};
    return 0;
}
int V2Clone(lua_State* L) {
    PushV(L, Check<Vector2>(L, 1));
    return 1;
}
// Takes either one Vector3 or three separate numbers.
int QEuler(lua_State* L) {
    if (ValueStack<Vector3>::box(L, 1)) PushV(L, Quaternion::Euler(Check<Vector3>(L, 1)));
    else PushV(L, Quaternion::Euler(Num(L, 1), Num(L, 2), Num(L, 3)));
    return 1;
}
int QAngleAxis(lua_State* L) {
    PushV(L, Quaternion::AngleAxis(Num(L, 1), Check<Vector3>(L, 2)));
    return 1;
}
int CLerp(lua_State* L) {
    Color a = Check<Color>(L, 1), b = Check<Color>(L, 2);
    float t = std::clamp(Num(L, 3), 0.0f, 1.0f);
    PushV(L, a + (b - a) * t);
    return 1;
}

// Open deduces the length from the array, so a new constant needs only a new entry. ClassIndex
// copies from these arrays on each read, so scripts cannot alter them.
const Constant<Vector2> kV2[] = {{"zero", {0, 0}},  {"one", {1, 1}},   {"up", {0, 1}},
                                 {"down", {0, -1}}, {"left", {-1, 0}}, {"right", {1, 0}}};
const Constant<Vector3> kV3[] = {{"zero", {0, 0, 0}},    {"one", {1, 1, 1}},   {"up", {0, 1, 0}},
                                 {"down", {0, -1, 0}},   {"left", {-1, 0, 0}}, {"right", {1, 0, 0}},
                                 {"forward", {0, 0, 1}}, {"back", {0, 0, -1}}};
const Constant<Quaternion> kQ[] = {{"identity", Quaternion::identity()}};
const Constant<Color> kC[] = {
    {"white", Color::white()},   {"black", Color::black()}, {"clear", Color::clear()},
    {"red", Color::red()},       {"green", Color::green()}, {"blue", Color::blue()},
    {"yellow", Color::yellow()}, {"gray", Color::gray()},   {"grey", Color::gray()},
    {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}}};

}  // namespace

// Registers the four types as globals of L. Each luaL_Reg list must end with the null pair, where
// luaL_register stops.
void OpenValues(lua_State* L) {
    const luaL_Reg v2s[] = {{"Distance", V2Distance}, {"Dot", V2Dot},     {"Lerp", V2Lerp},
                            {"Set", V2Set},           {"Clone", V2Clone}, {nullptr, nullptr}};
    const luaL_Reg v2m[] = {{"__add", Add<Vector2>}, {"__sub", Sub<Vector2>},
                            {"__unm", Unm<Vector2>}, {"__mul", Mul<Vector2>},
                            {"__div", Div<Vector2>}, {nullptr, nullptr}};
    Open<Vector2>(L, v2s, v2m, kV2);

    const luaL_Reg v3s[] = {{"Distance", V3Distance},   {"Dot", V3Dot},     {"Cross", V3Cross},
                            {"Lerp", V3Lerp},           {"Scale", V3Scale}, {"Set", V3Set},
                            {"Normalize", V3Normalize}, {"Clone", V3Clone}, {nullptr, nullptr}};
    const luaL_Reg v3m[] = {{"__add", Add<Vector3>}, {"__sub", Sub<Vector3>},
                            {"__unm", Unm<Vector3>}, {"__mul", Mul<Vector3>},
                            {"__div", Div<Vector3>}, {nullptr, nullptr}};
    Open<Vector3>(L, v3s, v3m, kV3);

    const luaL_Reg qs[] = {{"Euler", QEuler}, {"AngleAxis", QAngleAxis}, {nullptr, nullptr}};
    // No __add, __sub or __div here, so those operators on two quaternions raise Lua's usual
    // arithmetic error.
    const luaL_Reg qm[] = {{"__mul", QuatMul}, {"__unm", QuatUnm}, {nullptr, nullptr}};
    Open<Quaternion>(L, qs, qm, kQ);

    const luaL_Reg cs[] = {{"Lerp", CLerp}, {nullptr, nullptr}};
    // Color leaves out __unm, so negating one is an error in Lua.
    const luaL_Reg cm[] = {{"__add", Add<Color>},
                           {"__sub", Sub<Color>},
                           {"__mul", Mul<Color>},
                           {"__div", Div<Color>},
                           {nullptr, nullptr}};
    Open<Color>(L, cs, cm, kC);
}

}  // namespace lua::bind
