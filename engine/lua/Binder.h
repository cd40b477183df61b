#pragma once
// The class binder: registers C++ classes as Lua class tables. See docs/binding.md.
//
//   lua::Class<NetManager>(L, "Game.NetManager")
//       .ctor<>()
//       .method("send", lua::overload<int, int>(&NetManager::send),
//                       lua::overload<int, int64_t>(&NetManager::send))
//       .staticVar("Instance", &NetManager::Instance)          // getter only: read-only
//       .staticVar("CONNECTED_SUCCESS", &NetManager::CONNECTED_SUCCESS)  // variable: rw
//       .var("Sender", &NetManager::Sender)                     // getter: read-only
//       .constant("SOURCE_BAG", 1);
//
// Overloads are tried in the order given, first by argument count and the exact type rules
// of LuaValue.h, then once more with the second-pass rules: a plain integral number (< 2^53)
// stands for int64_t, a number for a string, a fraction for an integer inside its range. A
// function of one overload (setters included) has a third pass, where an integral number
// outside the range of an integer parameter of up to 32 bits is narrowed as a C cast does.
// No match: "invalid arguments to method: Game.NetManager.send" (constructors:
// "invalid arguments to ctor method: Game.NetManager.New"), followed by the types given and
// the parameter lists accepted; a setter's "invalid value for variable: Cls.name" is followed by
// the type it expects and the one given. A C++ exception out of any bound
// function, raw ones included, becomes the Lua error "Game.NetManager.send: <what()>"; in
// debug builds a binding that leaves the Lua stack unbalanced raises an error naming it.

#include <array>
#include <initializer_list>

#include "engine/lua/ApiDoc.h"
#include "engine/lua/LuaValue.h"

namespace lua {

// ---------------------------------------------------------------------------------------
// Callable traits.
namespace detail {
template <typename F>
struct Fn : Fn<decltype(&F::operator())> {
    static constexpr bool memberPtr = false;
};
template <typename R, typename... A>
struct Fn<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr bool memberPtr = false;
};
template <typename R, typename... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};
template <typename R, typename... A>
struct Fn<R(A...)> : Fn<R (*)(A...)> {};
template <typename R, typename C, typename... A>
struct Fn<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = C&;
    static constexpr bool memberPtr = true;
};
template <typename R, typename C, typename... A>
struct Fn<R (C::*)(A...) const> {
    using Ret = R;
    using Args = std::tuple<A...>;
    using Self = const C&;
    static constexpr bool memberPtr = true;
};
template <typename R, typename C, typename... A>
struct Fn<R (C::*)(A...) noexcept> : Fn<R (C::*)(A...)> {};
template <typename R, typename C, typename... A>
struct Fn<R (C::*)(A...) const noexcept> : Fn<R (C::*)(A...) const> {};
}  // namespace detail

// Picks one member of an overload set: lua::overload<int, int>(&NetManager::send).
template <typename... A>
struct Overload {
    template <typename R, typename C>
    constexpr auto operator()(R (C::*f)(A...)) const {
        return f;
    }
    template <typename R, typename C>
    constexpr auto operator()(R (C::*f)(A...) const) const {
        return f;
    }
    template <typename R>
    constexpr auto operator()(R (*f)(A...)) const {
        return f;
    }
};
template <typename... A>
inline constexpr Overload<A...> overload{};

// ---------------------------------------------------------------------------------------
namespace detail {

enum class Kind : uint8_t { Method, Static, Ctor, Getter, Setter, StaticGetter, StaticSetter };

// What OverloadEntry::tryExact did: no exact match, called (results stored), or matched
// with a destroyed self (the caller raises the error).
enum class Tried : uint8_t { NoMatch, Called, DestroyedSelf };

struct OverloadEntry {
    // `pass`: kExactPass, kRelaxedPass or kNarrowPass (LuaValue.h).
    bool (*match)(lua_State*, int n, int pass);
    int (*invoke)(lua_State*, void* fn);
    // The exact pass in one step: match, self check and call without the indirections.
    Tried (*tryExact)(lua_State*, void* fn, int n, int* results);
    // The Lua-visible function of a set holding only this overload (DispatchOne below).
    lua_CFunction single;
    void* fn;
    void (*destroy)(void*);
    // The Lua-visible parameter list, "(int, string) -> boolean", for error texts.
    std::string (*signature)();
};

// One Lua-visible function: its overloads and the names for error texts.
struct OverloadSet {
    std::string fullName;  // "UIManager.CloseUI"
    std::string member;    // "CloseUI"
    Kind kind = Kind::Method;
    std::vector<OverloadEntry> items;
    ~OverloadSet() {
        for (auto& e : items) e.destroy(e.fn);
    }
};

// Self of an instance member: a bound object castable to T (never nil).
template <typename P>
struct SelfStack {
    using T = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<P>>>;
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool) { return ObjectArg(L, i, &InfoOf<T>()); }
    static decltype(auto) get(lua_State* L, int i) {
        // Only after match(): slot i holds a bound object castable to T, no second type test.
        T* p = static_cast<T*>(
            CastTo(static_cast<const ObjectBox*>(lua_touserdata(L, i)), &InfoOf<T>()));
        if constexpr (std::is_pointer_v<std::remove_cvref_t<P>>) return p;
        else return static_cast<T&>(*p);
    }
};

// A parameter list; slot I of the Lua stack for each parameter (lua_State* takes none).
template <bool HasSelf, typename... P>
struct Sig {
    template <size_t I>
    using Param = std::tuple_element_t<I, std::tuple<P...>>;
    template <size_t I>
    using S = std::conditional_t<HasSelf && I == 0, SelfStack<Param<I>>, ArgOf<Param<I>>>;

    static constexpr bool kHasSelf = HasSelf;
    static constexpr int kSlots = [] {
        int n = 0;
        [&]<size_t... I>(std::index_sequence<I...>) { ((n += S<I>::slots), ...); }
        (std::index_sequence_for<P...>{});
        return n;
    }();
    static constexpr std::array<int, sizeof...(P)> kSlot = [] {
        std::array<int, sizeof...(P)> a{};
        int s = 1;
        [&]<size_t... I>(std::index_sequence<I...>) { ((a[I] = s, s += S<I>::slots), ...); }
        (std::index_sequence_for<P...>{});
        return a;
    }();

    static bool match(lua_State* L, int n, int pass) {
        if (n != kSlots) return false;
        return [&]<size_t... I>(std::index_sequence<I...>) {
            return (S<I>::match(L, kSlot[I], pass) && ... && true);
        }
        (std::index_sequence_for<P...>{});
    }
    // Whether every parameter reads its value while it is matched (numbers): the exact pass
    // then costs one type test and one read per argument.
    static constexpr bool kFetchable = [] {
        if constexpr (HasSelf) return false;
        else return (requires { typename ArgOf<P>::Fetched; } && ... && true);
    }();
    template <typename Q>
    using FetchedOf = typename ArgOf<Q>::Fetched;
    // Only when kFetchable: the exact pass, the values read into `v`.
    template <typename Values>
    static bool fetch(lua_State* L, int n, Values& v) {
        if (n != kSlots) return false;
        return [&]<size_t... I>(std::index_sequence<I...>) {
            return (ArgOf<Param<I>>::fetch(L, kSlot[I], std::get<I>(v)) && ... && true);
        }
        (std::index_sequence_for<P...>{});
    }
    template <typename F>
    static decltype(auto) call(lua_State* L, F& f) {
        return [&]<size_t... I>(std::index_sequence<I...>)->decltype(auto) {
            return std::invoke(f, Take<S<I>>(L, kSlot[I])...);
        }
        (std::index_sequence_for<P...>{});
    }
    // Only after match(): a stack with a matched-value reader skips its second type test.
    template <typename St>
    static decltype(auto) Take(lua_State* L, int i) {
        if constexpr (requires { St::take(L, i); }) return St::take(L, i);
        else return St::get(L, i);
    }
};

template <typename D>
constexpr bool IsBoundRef() {
    if constexpr (!std::is_class_v<D> || IsTuple<D>::value) return false;
    else if constexpr (!std::is_same_v<ArgOf<D>, Stack<D>>) return false;
    else return std::is_same_v<decltype(Stack<D>::get(nullptr, 1)), D&>;
}

template <typename R>
int PushResult(lua_State* L, R&& v) {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        std::apply([&](auto&&... e) { (Push(L, e), ...); }, v);
        return static_cast<int>(std::tuple_size_v<D>);
    } else {
        if constexpr (std::is_lvalue_reference_v<R> && IsBoundRef<D>()) {
            // A reference to a bound object: pushed as a pointer (not owned by Lua).
            PtrStack<D>::push(L, &v);
        } else {
            Push(L, std::forward<R>(v));
        }
        return 1;
    }
}

template <typename F, typename SigT>
int Invoke(lua_State* L, void* fn) {
    F& f = *static_cast<F*>(fn);
    using R = decltype(SigT::call(L, f));
    if constexpr (std::is_void_v<R>) {
        SigT::call(L, f);
        return 0;
    } else {
        return PushResult<R>(L, SigT::call(L, f));
    }
}

template <typename F, typename SigT>
Tried TryExact(lua_State* L, void* fn, int n, int* results) {
    if (!SigT::match(L, n, kExactPass)) return Tried::NoMatch;
    if constexpr (SigT::kHasSelf) {
        auto* b = static_cast<const ObjectBox*>(lua_touserdata(L, 1));
        if (b->obj && b->obj->destroyed()) return Tried::DestroyedSelf;
    }
    *results = Invoke<F, SigT>(L, fn);
    return Tried::Called;
}

extern bool stackChecks;

// Runs one binding with `nargs` arguments on the stack: a C++ exception becomes the Lua error
// "<name>: <what()>" raised here, so none unwinds through Lua frames; Lua errors raised inside
// (not std::exceptions) pass untouched. With stack checks on, the results must sit right above
// the arguments.
int RaiseUnbalanced(lua_State* L, const char* name, int nargs, int results);
// Inlined: on the hot path of every call, the handler costs nothing until something throws.
template <typename F>
[[gnu::always_inline]] inline int Guarded(lua_State* L, const char* name, int nargs, F&& body) {
    int results = 0;
    bool failed = false;
    try {
        results = body();
    } catch (const std::exception& ex) {
        lua_settop(L, nargs);
        lua_pushfstring(L, "%s: %s", name, ex.what());
        failed = true;
    }
    // Raised outside the handler: the C++ exception is finished before Lua unwinds.
    if (failed) return lua_error(L);
    // A negative count is lua_yield's: the coroutine's own business, not checked.
    if (stackChecks && results >= 0 && lua_gettop(L) != nargs + results)
        return RaiseUnbalanced(L, name, nargs, results);
    return results;
}

// The function of every overload set: picks the overload and calls it.
int Dispatch(lua_State* L);

// The function of a set with one overload: its exact match is tested and called inline; any
// other case (a second-pass match, a destroyed self, no match) takes the general path.
template <typename F, typename Values>
int InvokeWith(lua_State* L, void* fn, Values& v) {
    F& f = *static_cast<F*>(fn);
    using R = decltype(std::apply(f, v));
    if constexpr (std::is_void_v<R>) {
        std::apply(f, v);
        return 0;
    } else {
        return PushResult<R>(L, std::apply(f, v));
    }
}

template <typename SigT, typename Tuple>
struct FetchedTuple;
template <typename SigT, typename... P>
struct FetchedTuple<SigT, std::tuple<P...>> {
    using type = std::tuple<typename SigT::template FetchedOf<P>...>;
};

template <typename F, typename SigT>
int DispatchOne(lua_State* L) {
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    if constexpr (SigT::kFetchable) {
        // Static functions of numbers: each argument tested and read once.
        typename FetchedTuple<SigT, typename Fn<F>::Args>::type v{};
        if (!SigT::fetch(L, n, v)) return Dispatch(L);
        void* fn = set->items.front().fn;
        return Guarded(L, set->fullName.c_str(), n, [&] { return InvokeWith<F>(L, fn, v); });
    }
    if (!SigT::match(L, n, kExactPass)) return Dispatch(L);
    if constexpr (SigT::kHasSelf) {
        auto* b = static_cast<const ObjectBox*>(lua_touserdata(L, 1));
        if (b->obj && b->obj->destroyed()) return Dispatch(L);
    }
    void* fn = set->items.front().fn;
    return Guarded(L, set->fullName.c_str(), n, [&] { return Invoke<F, SigT>(L, fn); });
}

template <bool HasSelf, typename Tuple>
struct SigOf;
template <bool HasSelf, typename... P>
struct SigOf<HasSelf, std::tuple<P...>> {
    using type = Sig<HasSelf, P...>;
};

// Instance members (Self = the bound class): member pointers take self from slot 1;
// callables take it as their first parameter (T& or T*). Static members (Self = void):
// every parameter comes from Lua.
template <typename F, typename Self,
          int Mode = std::is_void_v<Self> ? 0 : (Fn<F>::memberPtr ? 1 : 2)>
struct SigFor;
template <typename F, typename Self>
struct SigFor<F, Self, 0> {
    using type = typename SigOf<false, typename Fn<F>::Args>::type;
};
template <typename F, typename Self>
struct SigFor<F, Self, 1> {
    using type =
        typename SigOf<true, decltype(std::tuple_cat(std::declval<std::tuple<Self&>>(),
                                                     std::declval<typename Fn<F>::Args>()))>::type;
};
template <typename F, typename Self>
struct SigFor<F, Self, 2> {
    using type = typename SigOf<true, typename Fn<F>::Args>::type;
};

template <typename Tuple>
struct TupleTail;
template <typename H, typename... T>
struct TupleTail<std::tuple<H, T...>> {
    using type = std::tuple<T...>;
};
// The Lua-visible parameter list of one overload, for docs/lua-api.md (self left out).
template <typename F, typename Self>
std::string DocSignature() {
    using Args = typename Fn<F>::Args;
    using R = typename Fn<F>::Ret;
    if constexpr (!std::is_void_v<Self> && !Fn<F>::memberPtr)
        return doc::SignatureOf<R, typename TupleTail<Args>::type>::get();
    else return doc::SignatureOf<R, Args>::get();
}

template <typename F, typename Self>
OverloadEntry MakeEntry(F f) {
    using SigT = typename SigFor<F, Self>::type;
    OverloadEntry e;
    e.match = &SigT::match;
    e.invoke = &Invoke<F, SigT>;
    e.tryExact = &TryExact<F, SigT>;
    e.single = &DispatchOne<F, SigT>;
    e.fn = new F(std::move(f));
    e.destroy = [](void* p) { delete static_cast<F*>(p); };
    e.signature = &DocSignature<F, Self>;
    return e;
}

// Adds (or appends to) the function `name` in the class table at stack index `cls`.
void AddFunction(lua_State* L, int cls, const char* name, std::string fullName, Kind kind,
                 std::vector<OverloadEntry> entries);
// Registers a getter/setter in the class's tables (instance or static).
void AddAccessor(lua_State* L, const ClassInfo* info, const char* name, Kind kind,
                 OverloadEntry entry);
// Pushes `f` wrapped in the binder's exception guard and stack check, named `fullName`.
void PushRaw(lua_State* L, lua_CFunction f, const std::string& fullName);
// Creates or reopens the class table and metatables of `info`; leaves nothing on the stack.
void OpenClass(lua_State* L, ClassInfo* info, std::string_view path, bool engineObject);
// Pushes the class table of `info`.
void PushClassTable(lua_State* L, const ClassInfo* info);
// Pushes field `name` of the metatable of `info` ("__getters", "__setters", "__cls"...), or nil
// when the class is not bound in this state.
void PushMetaField(lua_State* L, const ClassInfo* info, const char* name);
// Pushes the table at a dotted path, creating missing tables.
void PushPath(lua_State* L, std::string_view path);
}  // namespace detail

// ---------------------------------------------------------------------------------------
// The fluent class builder. T: the C++ class; Base: a bound base class (or void).
template <typename T, typename Base = void>
class Class {
public:
    Class(lua_State* L, std::string_view path) : L_(L) {
        ClassInfo& info = InfoOf<T>();
        // Scripts see an engine object's members through its class chain up to Object, so a
        // class that forgets its base loses every inherited member (gameObject, transform...).
        static_assert(std::is_same_v<T, engine::Object> || !std::is_base_of_v<engine::Object, T> ||
                          !std::is_void_v<Base>,
                      "an engine class is bound with its engine base class: lua::Class<T, Base>");
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
            info.base = &InfoOf<Base>();
            info.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        }
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            info.engineObject = true;
            info.fromObject = [](engine::Object* o) -> void* { return static_cast<T*>(o); };
            info.isInstance = [](const engine::Object* o) {
                return dynamic_cast<const T*>(o) != nullptr;
            };
            RegisterDynamic(typeid(T), &info);
        }
        detail::OpenClass(L, &info, path, std::is_base_of_v<engine::Object, T>);
        if (doc::Recording()) {
            std::string base;
            if constexpr (!std::is_void_v<Base>) base = InfoOf<Base>().name;
            doc::NoteClass(info.name, base, std::is_base_of_v<engine::Object, T>);
        }
    }

    // A constructor overload of "New" taking these argument types.
    template <typename... A>
    Class& ctor() {
        auto make = [](A... a) {
            if constexpr (std::is_base_of_v<engine::Object, T>)
                return engine::Ref<T>(new T(std::forward<A>(a)...));
            else return std::make_shared<T>(std::forward<A>(a)...);
        };
        return addCtor(make);
    }
    // A factory overload of "New": any callable returning the object (shared_ptr, Ref, T*).
    template <typename F>
    Class& ctorFn(F f) {
        return addCtor(std::move(f));
    }

    // Instance members: member function pointers or callables taking self first.
    template <typename... F>
    Class& method(const char* name, F... fns) {
        return addFunction<true>(name, detail::Kind::Method, std::move(fns)...);
    }
    template <typename... F>
    Class& staticMethod(const char* name, F... fns) {
        return addFunction<false>(name, detail::Kind::Static, std::move(fns)...);
    }
    // A raw lua_CFunction in the class table (reachable as Class.name and obj:name()). It runs
    // under the same exception guard and stack check as the typed members.
    Class& raw(const char* name, lua_CFunction f) {
        detail::PushClassTable(L_, &InfoOf<T>());
        detail::PushRaw(L_, f, InfoOf<T>().name + "." + name);
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        if (doc::Recording())
            doc::NoteFunction(InfoOf<T>().name, name, doc::Kind::Raw,
                              [] { return std::string("(...)"); });
        return *this;
    }

    // Instance variables: a data member (read-write), a getter (read-only), or both.
    template <typename G>
    Class& var(const char* name, G g) {
        if constexpr (std::is_member_object_pointer_v<G>) {
            addGetter(name, [g](const T& self) -> decltype(auto) { return (self.*g); });
            addSetter(name, [g](T& self, MemberValue<G> v) { self.*g = std::move(v); });
        } else {
            addGetter(name, std::move(g));
        }
        return *this;
    }
    template <typename G, typename S>
    Class& var(const char* name, G g, S s) {
        addGetter(name, std::move(g));
        addSetter(name, std::move(s));
        return *this;
    }
    template <typename M, typename C>
    Class& readonly(const char* name, M C::*field) {
        addGetter(name, [field](const T& self) -> decltype(auto) { return (self.*field); });
        return *this;
    }

    // Static variables: a pointer to a variable (read-write), a getter (read-only), or both.
    template <typename G>
    Class& staticVar(const char* name, G g) {
        if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
            addStaticGetter(name, [g]() -> decltype(auto) { return (*g); });
            using V = std::remove_cv_t<std::remove_pointer_t<G>>;
            if constexpr (!std::is_const_v<std::remove_pointer_t<G>>)
                addStaticSetter(name, [g](V v) { *g = std::move(v); });
        } else {
            addStaticGetter(name, std::move(g));
        }
        return *this;
    }
    template <typename G, typename S>
    Class& staticVar(const char* name, G g, S s) {
        addStaticGetter(name, std::move(g));
        addStaticSetter(name, std::move(s));
        return *this;
    }
    template <typename V>
    Class& staticReadonly(const char* name, const V* p) {
        addStaticGetter(name, [p]() -> const V& { return *p; });
        return *this;
    }

    // A class constant stored in the class table (UIManager.SOURCE_BAG).
    template <typename V>
    Class& constant(const char* name, const V& v) {
        detail::PushClassTable(L_, &InfoOf<T>());
        Push(L_, v);
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        if (doc::Recording())
            doc::NoteValue(InfoOf<T>().name, name, doc::Kind::Constant, doc::NameOf<V>());
        return *this;
    }
    // An enumeration: a table of numbers in the class table (UIManager.Layer.layerTop).
    Class& enumeration(const char* name,
                       std::initializer_list<std::pair<const char*, double>> items) {
        detail::PushClassTable(L_, &InfoOf<T>());
        lua_newtable(L_);
        for (auto& [k, v] : items) {
            lua_pushnumber(L_, v);
            lua_setfield(L_, -2, k);
        }
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        if (doc::Recording()) {
            std::string list;
            for (auto& [k, v] : items)
                list += (list.empty() ? "" : ", ") + std::string(k) + " = " + doc::NumberText(v);
            doc::NoteValue(InfoOf<T>().name, name, doc::Kind::Enum, "{" + list + "}");
        }
        return *this;
    }

    lua_State* state() const { return L_; }

private:
    template <typename G>
    using MemberValue = std::remove_cvref_t<decltype(std::declval<T&>().*std::declval<G>())>;

    template <typename F>
    Class& addCtor(F f) {
        std::vector<detail::OverloadEntry> e;
        e.push_back(detail::MakeEntry<F, void>(std::move(f)));
        detail::PushClassTable(L_, &InfoOf<T>());
        detail::AddFunction(L_, lua_gettop(L_), "New", InfoOf<T>().name + ".New",
                            detail::Kind::Ctor, std::move(e));
        lua_pop(L_, 1);
        if (doc::Recording())
            doc::NoteFunction(InfoOf<T>().name, "New", doc::Kind::Ctor,
                              &detail::DocSignature<F, void>);
        return *this;
    }
    template <bool Member, typename... F>
    Class& addFunction(const char* name, detail::Kind kind, F... fns) {
        using Self = std::conditional_t<Member, T, void>;
        std::vector<detail::OverloadEntry> e;
        (e.push_back(detail::MakeEntry<F, Self>(std::move(fns))), ...);
        detail::PushClassTable(L_, &InfoOf<T>());
        detail::AddFunction(L_, lua_gettop(L_), name, InfoOf<T>().name + "." + name, kind,
                            std::move(e));
        lua_pop(L_, 1);
        if (doc::Recording())
            (doc::NoteFunction(InfoOf<T>().name, name,
                               Member ? doc::Kind::Method : doc::Kind::Static,
                               &detail::DocSignature<F, Self>),
             ...);
        return *this;
    }
    template <typename G>
    void addGetter(const char* name, G g) {
        detail::AddAccessor(L_, &InfoOf<T>(), name, detail::Kind::Getter,
                            detail::MakeEntry<G, T>(std::move(g)));
        if (doc::Recording())
            doc::NoteVariable(InfoOf<T>().name, name, doc::Kind::Var, false,
                              &doc::NameOf<typename detail::Fn<G>::Ret>);
    }
    template <typename S>
    void addSetter(const char* name, S s) {
        detail::AddAccessor(L_, &InfoOf<T>(), name, detail::Kind::Setter,
                            detail::MakeEntry<S, T>(std::move(s)));
        if (doc::Recording())
            doc::NoteVariable(InfoOf<T>().name, name, doc::Kind::Var, true, nullptr);
    }
    template <typename G>
    void addStaticGetter(const char* name, G g) {
        detail::AddAccessor(L_, &InfoOf<T>(), name, detail::Kind::StaticGetter,
                            detail::MakeEntry<G, void>(std::move(g)));
        if (doc::Recording())
            doc::NoteVariable(InfoOf<T>().name, name, doc::Kind::StaticVar, false,
                              &doc::NameOf<typename detail::Fn<G>::Ret>);
    }
    template <typename S>
    void addStaticSetter(const char* name, S s) {
        detail::AddAccessor(L_, &InfoOf<T>(), name, detail::Kind::StaticSetter,
                            detail::MakeEntry<S, void>(std::move(s)));
        if (doc::Recording())
            doc::NoteVariable(InfoOf<T>().name, name, doc::Kind::StaticVar, true, nullptr);
    }

    lua_State* L_;
};

// A global (or dotted-path) function with overloads: lua::Def(L, "Util.Clamp", f1, f2).
template <typename... F>
void Def(lua_State* L, std::string_view path, F... fns) {
    std::vector<detail::OverloadEntry> e;
    (e.push_back(detail::MakeEntry<F, void>(std::move(fns))), ...);
    std::string p(path);
    auto dot = p.rfind('.');
    if (dot == std::string::npos) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    } else {
        detail::PushPath(L, std::string_view(p).substr(0, dot));
    }
    std::string leaf = dot == std::string::npos ? p : p.substr(dot + 1);
    detail::AddFunction(L, lua_gettop(L), leaf.c_str(), p, detail::Kind::Static, std::move(e));
    lua_pop(L, 1);
    if (doc::Recording())
        (doc::NoteFunction("", p, doc::Kind::Function, &detail::DocSignature<F, void>), ...);
}

// What tools that show values (the debugger) see of a bound object at `idx`: its Lua class
// name and the names of the instance variables its class and its bases offer, the class's
// own first. False for any other value. A destroyed engine object has no variables. Without
// `variables`, only the class name is read (the variables take walking the class's tables).
bool DescribeBound(lua_State* L, int idx, std::string& cls,
                   std::vector<std::string>* variables = nullptr);

// Whether every binding checks that it leaves the Lua stack balanced (its results pushed right
// above its arguments). On by default in debug builds (NDEBUG not defined); the environment
// variable SHELL_LUA_STACK_CHECKS=1 (or 0) turns them on (or off) in any build at start.
bool StackChecks();
void SetStackChecks(bool on);

// A table of numbers at a dotted path: lua::Enum(L, "EClientNetWorkState", {{"E_CNWS_NORMAL", 3}}).
void Enum(lua_State* L, std::string_view path,
          std::initializer_list<std::pair<const char*, double>> items);

}  // namespace lua
