#pragma once
// Values crossing between C++ and the one Lua state: the conversions (Stack<T>) the class
// binder builds on, over the handles (engine/lua/LuaHandles.h) and the userdata boxes
// (engine/lua/LuaBoxes.h); with them the definitions of Function::Call and Table::Get/Set.
//
// Conversion rules (shared by every binding):
//   bool                 Lua boolean only
//   8..32-bit ints, size_t, enums                  Lua number inside the type's range:
//                        integral in the exact pass, a fraction (truncated) in the second;
//                        a function of one overload also narrows an integral number outside
//                        an 8..32-bit range as a C cast does (wrapped to the width)
//   float, double                                  Lua number
//   int64_t (the script's "long")                  int64 userdata; in a second pass a plain
//                        number that is integral with |n| < 2^53 (see Binder.h, overloads)
//   std::string, string_view, const char*          Lua string; in the second pass a number,
//                        converted as Lua converts it
//   lua::Bytes           ByteArray userdata, or a Lua string taken as its bytes
//   T*, engine::Ref<T>, std::shared_ptr<T>, T&     userdata of a bound class (nil -> null,
//                        except for T&)
//   lua::Function / lua::Table / lua::Ref          function (or nil) / table (or nil) / any
//   std::function<R(A...)>                         Lua function (or nil -> empty)
//   std::vector<T>, std::map/unordered_map<K, V>   Lua table (copied; lists 1-based)
//   lua_State*           the calling state; takes no argument slot

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/lua/LuaBoxes.h"
#include "engine/lua/LuaHandles.h"
#include "engine/object/Object.h"

namespace lua {

// Puts the stack back to the height it had when made, however the scope is left (a result
// read, an error thrown).
class KeepTop {
public:
    explicit KeepTop(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~KeepTop() { lua_settop(L_, top_); }
    KeepTop(const KeepTop&) = delete;
    KeepTop& operator=(const KeepTop&) = delete;
    int top() const { return top_; }

private:
    lua_State* L_;
    int top_;
};

// ---------------------------------------------------------------------------------------
// Stack<T>: match (type test; `relaxed` is the second overload pass), get, push.

template <typename T, typename Enable = void>
struct Stack {
    // Bound class taken by reference (or copied when the parameter is by value).
    static_assert(std::is_class_v<T>, "this type cannot cross to Lua");
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return detail::ObjectArg(L, i, &InfoOf<T>()); }
    static T& get(lua_State* L, int i) {
        return *static_cast<T*>(detail::ObjectArg(L, i, &InfoOf<T>()));
    }
    static void push(lua_State* L, const T& v) {
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            static_assert(!sizeof(T*), "engine objects cross as pointers or engine::Ref");
        } else {
            detail::CheckNamed<T>(L, &v);
            auto sp = std::make_shared<T>(v);
            detail::PushObject(L, sp.get(), &InfoOf<T>(), nullptr, sp);
        }
    }
    static void push(lua_State* L, T&& v) {
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            static_assert(!sizeof(T*), "engine objects cross as pointers or engine::Ref");
        } else {
            detail::CheckNamed<T>(L, &v);
            auto sp = std::make_shared<T>(std::move(v));
            detail::PushObject(L, sp.get(), &InfoOf<T>(), nullptr, sp);
        }
    }
};

// Pointers to bound classes. Engine objects are retained by their userdata; plain objects
// pushed by pointer are not owned by Lua (singletons, members of a living owner).
template <typename T>
struct PtrStack {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) {
        return lua_isnil(L, i) || detail::ObjectArg(L, i, &InfoOf<T>());
    }
    static T* get(lua_State* L, int i) {
        return static_cast<T*>(detail::ObjectArg(L, i, &InfoOf<T>()));
    }
    static void push(lua_State* L, T* p) {
        using U = std::remove_cv_t<T>;
        detail::CheckNamed<U>(L, p);
        if constexpr (std::is_base_of_v<engine::Object, U>)
            detail::PushObject(L, const_cast<U*>(p), &InfoOf<U>(), const_cast<U*>(p), nullptr);
        else detail::PushObject(L, const_cast<U*>(p), &InfoOf<U>(), nullptr, nullptr);
    }
};

template <>
struct Stack<bool> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

// The passes of overload matching (Binder.h), given to every Stack's match as its third
// argument (the types that need no more than exact/second pass read it as a bool): the exact
// types, the second pass's conversions, and for a function with one overload only, the
// narrowing of integral numbers outside an integer type's range.
enum Pass : int { kExactPass = 0, kRelaxedPass = 1, kNarrowPass = 2 };

// Numbers: every integer up to 32 bits, unsigned 64-bit (sizes), floats, enums. An integer
// parameter takes a number inside its type's range (2^40 never becomes a truncated int where
// an overload must be chosen); the exact pass wants an integral number, the second pass also a
// fraction, truncated toward zero as the engine's own conversions do. The narrowing pass takes
// an integral number outside the range of an integer of up to 32 bits and wraps it to the
// type's width as a C cast does (65535 -> short -1); sizes never take a negative number.
namespace detail {
// Integral and inside int64: a C cast through int64 narrows it without undefined behaviour.
inline bool NarrowableIntegral(double d) {
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
           d == static_cast<double>(static_cast<int64_t>(d));
}
template <typename T>
bool NumberFits(double d, int pass) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        return NumberFits<std::underlying_type_t<T>>(d, pass);
    } else {
        // Bounds as doubles: exact for every width up to 32 bits; 2^64 for the unsigned long.
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = sizeof(T) == 8 ? 18446744073709551616.0
                                             : static_cast<double>(std::numeric_limits<T>::max());
        bool inRange = sizeof(T) == 8 ? (d >= lo && d < hi) : (d > lo - 1 && d < hi + 1);
        // In range, the conversion truncates toward zero without overflow: equal means integral
        // (cheaper than std::trunc, which is a library call without SSE4.1).
        if (inRange) return pass != kExactPass || d == static_cast<double>(static_cast<T>(d));
        if constexpr (sizeof(T) <= 4) return pass == kNarrowPass && NarrowableIntegral(d);
        else return false;
    }
}
// A matched number as T: inside the range the truncated value, outside it (narrowing pass) the
// value wrapped to T's width.
template <typename T>
T NumberTo(double d) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(NumberTo<std::underlying_type_t<T>>(d));
    } else if constexpr (std::is_floating_point_v<T> || sizeof(T) == 8) {
        return static_cast<T>(d);
    } else {
        // Through int64: the same value as a direct cast in range, modular outside it.
        return static_cast<T>(static_cast<int64_t>(d));
    }
}
}  // namespace detail

template <typename T>
struct Stack<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                  (sizeof(T) <= 4 || std::is_unsigned_v<T>)) ||
                                 std::is_floating_point_v<T> || std::is_enum_v<T>>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, int pass) {
        return lua_type(L, i) == LUA_TNUMBER && detail::NumberFits<T>(lua_tonumber(L, i), pass);
    }
    // The exact pass and the read in one step (one lua_tonumber): false when match() with
    // kExactPass would be.
    using Fetched = T;
    static bool fetch(lua_State* L, int i, T& out) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        double d = lua_tonumber(L, i);
        if (!detail::NumberFits<T>(d, kExactPass)) return false;
        if constexpr (std::is_enum_v<T>)
            out = static_cast<T>(static_cast<std::underlying_type_t<T>>(d));
        else out = static_cast<T>(d);
        return true;
    }
    // After match() (any pass): the number is known to fit or to narrow, no second range test.
    static T take(lua_State* L, int i) { return detail::NumberTo<T>(lua_tonumber(L, i)); }
    static T get(lua_State* L, int i) {
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(lua_tonumber(L, i));
        } else {
            double d = lua_tonumber(L, i);
            // Callers reaching here without a match (raw bindings) get 0 rather than undefined
            // behaviour for a number outside the type.
            if (!detail::NumberFits<T>(d, kRelaxedPass)) return static_cast<T>(0);
            return detail::NumberTo<T>(d);
        }
    }
    static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

// The script's "long".
template <typename T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8>> {
    static constexpr int slots = 1;
    static constexpr bool isLong = true;
    static bool match(lua_State* L, int i, bool relaxed) { return IsInt64(L, i, relaxed); }
    static T get(lua_State* L, int i) { return static_cast<T>(ToInt64(L, i)); }
    static void push(lua_State* L, T v) { PushInt64(L, static_cast<int64_t>(v)); }
};

// Strings: a Lua string; in the second pass also a number, converted the way Lua converts it
// ("2", "1.5", "1e+15").
template <>
struct Stack<std::string> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool relaxed) {
        int t = lua_type(L, i);
        return t == LUA_TSTRING || (relaxed && t == LUA_TNUMBER);
    }
    static std::string get(lua_State* L, int i) {
        size_t n = 0;
        if (lua_type(L, i) == LUA_TNUMBER) {
            // Converted on a copy: the slot may be a key that lua_next still walks.
            lua_pushvalue(L, i);
            const char* s = lua_tolstring(L, -1, &n);
            std::string out(s ? s : "", n);
            lua_pop(L, 1);
            return out;
        }
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s ? s : "", n);
    }
    static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
// Views point into the Lua value, so a number is converted in its own slot.
template <>
struct Stack<std::string_view> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool relaxed) {
        return Stack<std::string>::match(L, i, relaxed);
    }
    static std::string_view get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return s ? std::string_view(s, n) : std::string_view();
    }
    static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct Stack<const char*> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool relaxed) {
        return Stack<std::string>::match(L, i, relaxed);
    }
    static const char* get(lua_State* L, int i) { return lua_tostring(L, i); }
    static void push(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
};

template <>
struct Stack<Bytes> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) {
        return lua_type(L, i) == LUA_TSTRING ||
               detail::AsBox<detail::BytesBox>(L, i, detail::kBytesMagic);
    }
    static Bytes get(lua_State* L, int i) {
        size_t n = 0;
        const uint8_t* p = ToBytes(L, i, &n);
        return Bytes(p, p + n);
    }
    static void push(lua_State* L, const Bytes& v) { PushBytes(L, v); }
    static void push(lua_State* L, Bytes&& v) { PushBytes(L, std::move(v)); }
};

template <>
struct Stack<Ref> {
    static constexpr int slots = 1;
    static bool match(lua_State*, int, bool) { return true; }
    static Ref get(lua_State* L, int i) { return Ref(L, i); }
    static void push(lua_State* L, const Ref& v) { v.push(L); }
};
template <>
struct Stack<Function> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return lua_isnil(L, i) || lua_isfunction(L, i); }
    static Function get(lua_State* L, int i) { return Function(L, i); }
    static void push(lua_State* L, const Function& v) { v.push(L); }
};
template <>
struct Stack<Table> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return lua_isnil(L, i) || lua_istable(L, i); }
    static Table get(lua_State* L, int i) { return Table(L, i); }
    static void push(lua_State* L, const Table& v) { v.push(L); }
};
template <>
struct Stack<lua_State*> {
    static constexpr int slots = 0;
    static bool match(lua_State*, int, bool) { return true; }
    static lua_State* get(lua_State* L, int) { return L; }
};
template <>
struct Stack<std::nullptr_t> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return lua_isnil(L, i); }
    static std::nullptr_t get(lua_State*, int) { return nullptr; }
    static void push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <typename T>
struct Stack<engine::Ref<T>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool r) { return PtrStack<T>::match(L, i, r); }
    static engine::Ref<T> get(lua_State* L, int i) {
        return engine::Ref<T>(PtrStack<T>::get(L, i));
    }
    static void push(lua_State* L, const engine::Ref<T>& v) { PtrStack<T>::push(L, v.get()); }
};
template <typename T>
struct Stack<std::shared_ptr<T>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool r) { return PtrStack<T>::match(L, i, r); }
    static std::shared_ptr<T> get(lua_State* L, int i) {
        auto* b = detail::AsBox<detail::ObjectBox>(L, i, detail::kObjectMagic);
        if (!b) return nullptr;
        T* p = static_cast<T*>(detail::CastTo(b, &InfoOf<T>()));
        // Shares ownership when Lua owns the object; otherwise a non-owning handle.
        return std::shared_ptr<T>(b->keep, p);
    }
    static void push(lua_State* L, const std::shared_ptr<T>& v) {
        using U = std::remove_cv_t<T>;
        detail::CheckNamed<U>(L, v.get());
        detail::PushObject(L, const_cast<U*>(v.get()), &InfoOf<U>(), nullptr,
                           std::const_pointer_cast<U>(v));
    }
};
// A shared plain object handed to a script as a userdata of its own, neither looked up in nor
// added to the identity cache: for objects made for one call (a received message), where the
// look-up finds nothing and the cache entry would only cost the collector. Ownership is shared
// as for std::shared_ptr; an object pushed again elsewhere gets a different userdata (equal
// under ==, not rawequal).
template <typename T>
struct Fresh {
    std::shared_ptr<T> ptr;
};
template <typename T>
struct Stack<Fresh<T>> {
    static_assert(!std::is_base_of_v<engine::Object, T>, "engine objects keep one userdata");
    static constexpr int slots = 1;
    static void push(lua_State* L, const Fresh<T>& v) {
        using U = std::remove_cv_t<T>;
        detail::CheckNamed<U>(L, v.ptr.get());
        detail::PushFreshObject(L, const_cast<U*>(v.ptr.get()), &InfoOf<U>(),
                                std::const_pointer_cast<U>(v.ptr));
    }
};
template <typename T>
struct Stack<std::optional<T>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, int pass) {
        return lua_isnil(L, i) || Stack<T>::match(L, i, pass);
    }
    static std::optional<T> get(lua_State* L, int i) {
        if (lua_isnil(L, i)) return std::nullopt;
        return Stack<T>::get(L, i);
    }
    static void push(lua_State* L, const std::optional<T>& v) {
        if (v) Stack<T>::push(L, *v);
        else lua_pushnil(L);
    }
};

// Value types (Vector2, Vector3, Quaternion, Color): userdata holding a copy (detail::ValueBox);
// their metatables come from engine/lua/Values.cpp (OpenValues).
template <typename T>
struct ValueStack {
    static constexpr int slots = 1;
    static constexpr bool isValue = true;
    static detail::ValueBox<T>* box(lua_State* L, int i) {
        auto* b = detail::AsBox<detail::ValueBox<T>>(L, i, detail::kValueMagic);
        return b && b->tag == &detail::kValueTag<T> ? b : nullptr;
    }
    static bool match(lua_State* L, int i, bool) { return box(L, i) != nullptr; }
    static T get(lua_State* L, int i) { return box(L, i)->value; }
    static void push(lua_State* L, const T& v) {
        auto* b =
            static_cast<detail::ValueBox<T>*>(lua_newuserdata(L, sizeof(detail::ValueBox<T>)));
        b->magic = detail::kValueMagic;
        b->tag = &detail::kValueTag<T>;
        b->value = v;
        lua_pushlightuserdata(L, const_cast<char*>(&detail::kValueTag<T>));
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_setmetatable(L, -2);
    }
};
template <>
struct Stack<engine::Vector2> : ValueStack<engine::Vector2> {};
template <>
struct Stack<engine::Vector3> : ValueStack<engine::Vector3> {};
template <>
struct Stack<engine::Quaternion> : ValueStack<engine::Quaternion> {};
template <>
struct Stack<engine::Color> : ValueStack<engine::Color> {};

// Parameter and result type -> its Stack.
template <typename P>
struct ArgStack {
    using D = std::remove_cvref_t<P>;
    using type =
        std::conditional_t<std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>> &&
                               !std::is_same_v<D, lua_State*>,
                           PtrStack<std::remove_cv_t<std::remove_pointer_t<D>>>,
                           std::conditional_t<std::is_array_v<D> || std::is_same_v<D, char*>,
                                              Stack<const char*>, Stack<D>>>;
};
template <typename P>
using ArgOf = typename ArgStack<P>::type;

template <typename T>
inline void Push(lua_State* L, T&& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<D>) Stack<const char*>::push(L, v);
    else ArgOf<T>::push(L, std::forward<T>(v));
}
template <typename T>
inline bool Is(lua_State* L, int idx) {
    return ArgOf<T>::match(L, idx, true);
}
// Converts the value at idx or throws lua::Error naming the expected type.
template <typename T>
inline auto Get(lua_State* L, int idx) -> decltype(ArgOf<T>::get(L, idx)) {
    if (!ArgOf<T>::match(L, idx, true))
        throw Error(std::string("unexpected Lua value of type ") + luaL_typename(L, idx));
    return ArgOf<T>::get(L, idx);
}

// Lists and maps: plain Lua tables (lists 1-based), copied both ways. An element of the
// wrong type fails the match, so it counts as an unmatched argument.
template <typename T, typename A>
struct Stack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool relaxed) {
        if (!lua_istable(L, i)) return false;
        int n = static_cast<int>(lua_objlen(L, i));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            bool ok = ArgOf<T>::match(L, lua_gettop(L), relaxed);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }
    static std::vector<T, A> get(lua_State* L, int i) {
        std::vector<T, A> out;
        int n = static_cast<int>(lua_objlen(L, i));
        out.reserve(static_cast<size_t>(n));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            out.push_back(ArgOf<T>::get(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
        return out;
    }
    static void push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<int>(k + 1));
        }
    }
};
template <typename M>
struct MapStack {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool relaxed) {
        if (!lua_istable(L, i)) return false;
        bool ok = true;
        lua_pushnil(L);
        while (ok && lua_next(L, i)) {
            int top = lua_gettop(L);
            ok = ArgOf<K>::match(L, top - 1, relaxed) && ArgOf<V>::match(L, top, relaxed);
            lua_pop(L, 1);
        }
        if (!ok) lua_pop(L, 1);
        return ok;
    }
    static M get(lua_State* L, int i) {
        M out;
        lua_pushnil(L);
        while (lua_next(L, i)) {
            int top = lua_gettop(L);
            out.emplace(ArgOf<K>::get(L, top - 1), ArgOf<V>::get(L, top));
            lua_pop(L, 1);
        }
        return out;
    }
    static void push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            Push(L, k);
            Push(L, v);
            lua_rawset(L, -3);
        }
    }
};
template <typename K, typename V, typename C, typename A>
struct Stack<std::map<K, V, C, A>> : MapStack<std::map<K, V, C, A>> {};
template <typename K, typename V, typename H, typename E, typename A>
struct Stack<std::unordered_map<K, V, H, E, A>> : MapStack<std::unordered_map<K, V, H, E, A>> {};

// A Lua function held as a C++ callback; kept recognisable so that reading the callback back
// gives the very function that was set.
template <typename R, typename... A>
struct LuaCallback {
    Function f;
    R operator()(A... a) const { return f.template Call<R>(a...); }
};

namespace detail {
// The metatable of C++ callbacks pushed to Lua (a userdata owning a std::function copy).
template <typename Fn>
void PushCppCallback(lua_State* L, const Fn& fn, lua_CFunction call) {
    void* mem = lua_newuserdata(L, sizeof(Fn));
    new (mem) Fn(fn);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* s) -> int {
        static_cast<Fn*>(lua_touserdata(s, 1))->~Fn();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, call, 1);
}
}  // namespace detail

// std::function parameters: a Lua function kept by reference, called in protected mode on
// the main thread. Errors reach the C++ caller as lua::Error. Pushed back, a callback that came
// from Lua is that Lua function; one made in C++ is a Lua function calling it; none is nil.
template <typename R, typename... A>
struct Stack<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return lua_isnil(L, i) || lua_isfunction(L, i); }
    static Fn get(lua_State* L, int i) {
        if (lua_isnil(L, i)) return {};
        return LuaCallback<R, A...>{Function(L, i)};
    }
    static void push(lua_State* L, const Fn& fn) {
        if (!fn) return lua_pushnil(L);
        if (auto* c = fn.template target<LuaCallback<R, A...>>()) return c->f.push(L);
        detail::PushCppCallback(L, fn, &Call);
    }

private:
    template <size_t... I>
    static std::tuple<std::decay_t<A>...> Args([[maybe_unused]] lua_State* L,
                                               std::index_sequence<I...>) {
        return {ArgOf<A>::get(L, static_cast<int>(I) + 1)...};
    }
    static int Call(lua_State* L) {
        auto* fn = static_cast<Fn*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::string error;
        try {
            auto args = Args(L, std::index_sequence_for<A...>{});
            if constexpr (std::is_void_v<R>) {
                std::apply(*fn, args);
                return 0;
            } else {
                Push(L, std::apply(*fn, args));
                return 1;
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Raised once the exception is gone: lua_error does not return.
        return luaL_error(L, "%s", error.c_str());
    }
};

// ---------------------------------------------------------------------------------------

namespace detail {
template <typename R>
R TakeResult(lua_State* L, int idx) {
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        using S = ArgOf<R>;
        if (lua_isnil(L, idx) || lua_isnone(L, idx)) {
            if constexpr (std::is_default_constructible_v<R>) return R{};
        }
        if (!S::match(L, idx, true))
            throw Error(std::string("unexpected result of type ") + luaL_typename(L, idx));
        return S::get(L, idx);
    }
}
template <typename T>
struct IsTuple : std::false_type {};
template <typename... A>
struct IsTuple<std::tuple<A...>> : std::true_type {};

template <typename Tup, size_t... I>
Tup TakeTuple(lua_State* L, int base, std::index_sequence<I...>) {
    return Tup{TakeResult<std::tuple_element_t<I, Tup>>(L, base + static_cast<int>(I))...};
}
}  // namespace detail

// Function::Call, Table::Get and Table::Set.
template <typename R, typename... A>
R CallFunction(const Function& f, const A&... args) {
    lua_State* L = f.liveState("call");
    KeepTop keep(L);
    // The handler goes below the function from the start: nothing is moved around the call.
    int handler = detail::PushTraceback(L);
    f.push(L);
    (Push(L, args), ...);
    constexpr int nres = [] {
        if constexpr (std::is_void_v<R>) return 0;
        else if constexpr (detail::IsTuple<R>::value) return static_cast<int>(std::tuple_size_v<R>);
        else return 1;
    }();
    Function::PCallWith(L, sizeof...(A), nres, handler, f.link());
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (detail::IsTuple<R>::value) {
        return detail::TakeTuple<R>(L, handler + 1,
                                    std::make_index_sequence<std::tuple_size_v<R>>{});
    } else {
        return detail::TakeResult<R>(L, handler + 1);
    }
}

template <typename V, typename K>
V GetField(const Table& t, const K& key) {
    lua_State* L = t.liveState("read");
    KeepTop keep(L);
    t.push(L);
    Push(L, key);
    lua_gettable(L, -2);
    return detail::TakeResult<V>(L, -1);
}
template <typename K, typename V>
void SetField(const Table& t, const K& key, const V& value) {
    lua_State* L = t.liveState("write");
    int top = lua_gettop(L);
    t.push(L);
    Push(L, key);
    Push(L, value);
    lua_settable(L, -3);
    lua_settop(L, top);
}

}  // namespace lua
