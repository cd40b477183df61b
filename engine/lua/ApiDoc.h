#pragma once
// What the binder registered, for docs/lua-api.md: every class, member, kind and parameter
// list. Recording is off unless a tool switches it on (tools/lua-api), so a normal start pays
// nothing for it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/lua/LuaBoxes.h"
#include "engine/lua/LuaHandles.h"

namespace lua::doc {

enum class Kind { Ctor, Method, Static, Var, StaticVar, Constant, Enum, Raw, Function };

// Type texts are made when the page is written: a class named in a signature may be bound
// after the class that uses it.
using TextFn = std::string (*)();

struct Member {
    Kind kind = Kind::Method;
    bool readable = false, writable = false;  // variables
    std::string type;                         // constants and enumerations: the value's type
    TextFn typeFn = nullptr;                  // variables: the getter's result type
    std::vector<TextFn> overloads;            // functions: "(int, string) -> boolean"
};

struct ClassDoc {
    std::string base;  // Lua name of the bound base class, if any
    bool engineObject = false;
    std::map<std::string, Member> members;
};

void SetRecording(bool on);
bool Recording();
// By Lua path ("Game.NetManager"); global functions live under the class "" (the globals).
std::map<std::string, ClassDoc>& Classes();

void NoteClass(const std::string& cls, const std::string& base, bool engineObject);
void NoteFunction(const std::string& cls, const std::string& member, Kind kind, TextFn signature);
// A getter (type set) or a setter (write) of a variable.
void NoteVariable(const std::string& cls, const std::string& member, Kind kind, bool write,
                  TextFn type);
void NoteValue(const std::string& cls, const std::string& member, Kind kind, std::string type);
std::string NumberText(double v);

// ---------------------------------------------------------------------------------------
// C++ parameter and result types in the scripts' terms.

template <typename T>
struct TypeName {
    static std::string get() {
        if constexpr (std::is_class_v<T>) {
            const std::string& n = InfoOf<T>().name;
            return n.empty() ? "userdata" : n;
        } else {
            return "?";
        }
    }
};
template <typename T>
std::string NameOf() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>)
        return TypeName<std::remove_cv_t<std::remove_pointer_t<D>>>::get();
    else if constexpr (std::is_array_v<D> || std::is_same_v<D, char*> ||
                       std::is_same_v<D, const char*>)
        return "string";
    else return TypeName<D>::get();
}

template <>
struct TypeName<void> {
    static std::string get() { return ""; }
};
template <>
struct TypeName<bool> {
    static std::string get() { return "boolean"; }
};
template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
    (!std::is_same_v<T, bool>)struct TypeName<T> {
    static std::string get() {
        if constexpr (std::is_floating_point_v<T>) return "number";
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8)
            return "int64";
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return "number";
        else return "int";
    }
};
template <>
struct TypeName<std::string> {
    static std::string get() { return "string"; }
};
template <>
struct TypeName<std::string_view> {
    static std::string get() { return "string"; }
};
template <>
struct TypeName<Bytes> {
    static std::string get() { return "ByteArray"; }
};
template <>
struct TypeName<Ref> {
    static std::string get() { return "any"; }
};
template <>
struct TypeName<Function> {
    static std::string get() { return "function"; }
};
template <>
struct TypeName<Table> {
    static std::string get() { return "table"; }
};
template <>
struct TypeName<std::nullptr_t> {
    static std::string get() { return "nil"; }
};
template <>
struct TypeName<engine::Vector2> {
    static std::string get() { return "Vector2"; }
};
template <>
struct TypeName<engine::Vector3> {
    static std::string get() { return "Vector3"; }
};
template <>
struct TypeName<engine::Quaternion> {
    static std::string get() { return "Quaternion"; }
};
template <>
struct TypeName<engine::Color> {
    static std::string get() { return "Color"; }
};
template <typename T>
struct TypeName<engine::Ref<T>> {
    static std::string get() { return NameOf<T*>(); }
};
template <typename T>
struct TypeName<std::shared_ptr<T>> {
    static std::string get() { return NameOf<T*>(); }
};
template <typename T>
struct TypeName<std::optional<T>> {
    static std::string get() { return NameOf<T>() + "?"; }
};
template <typename T, typename A>
requires(!std::is_same_v<T, uint8_t>) struct TypeName<std::vector<T, A>> {
    static std::string get() { return "{" + NameOf<T>() + "}"; }
};
template <typename K, typename V, typename C, typename A>
struct TypeName<std::map<K, V, C, A>> {
    static std::string get() { return "{[" + NameOf<K>() + "]=" + NameOf<V>() + "}"; }
};
template <typename K, typename V, typename H, typename E, typename A>
struct TypeName<std::unordered_map<K, V, H, E, A>> {
    static std::string get() { return "{[" + NameOf<K>() + "]=" + NameOf<V>() + "}"; }
};
template <typename... A>
struct TypeName<std::tuple<A...>> {
    static std::string get() {
        std::string s;
        ((s += (s.empty() ? "" : ", ") + NameOf<A>()), ...);
        return s;
    }
};
template <typename R, typename... A>
struct TypeName<std::function<R(A...)>> {
    static std::string get() {
        std::string s = "function(";
        bool first = true;
        ((s += (first ? "" : ", ") + NameOf<A>(), first = false), ...);
        s += ")";
        if constexpr (!std::is_void_v<R>) s += " -> " + NameOf<R>();
        return s;
    }
};

// "(int, string) -> boolean" for parameter types P... (lua_State* takes no argument).
template <typename R, typename... P>
std::string Signature() {
    std::string s = "(";
    bool first = true;
    auto one = [&]<typename T>() {
        if constexpr (!std::is_same_v<std::remove_cvref_t<T>, lua_State*>) {
            s += (first ? "" : ", ") + NameOf<T>();
            first = false;
        }
    };
    (one.template operator()<P>(), ...);
    (void)one;  // unused when P is empty
    s += ")";
    if constexpr (!std::is_void_v<R>) {
        std::string r = NameOf<R>();
        if (!r.empty()) s += " -> " + r;
    }
    return s;
}
template <typename R, typename Tuple>
struct SignatureOf;
template <typename R, typename... P>
struct SignatureOf<R, std::tuple<P...>> {
    static std::string get() { return Signature<R, P...>(); }
};

}  // namespace lua::doc
