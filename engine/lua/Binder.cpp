/*
 * Puts C++ classes into a Lua state, routes script calls to their overloads and wraps C++ pointers
 * as userdata. OpenClass comes first for a class in a state: it stores the metatable in the
 * registry under the ClassInfo's address, where the accessors, PushObject and the look-ups find
 * it. A member access runs the Lua index functions, falls back to FindGet or FindSet for the
 * bases, and ends in a closure holding an OverloadSet, whose overload is chosen by Dispatch or by
 * the entry's own `single` function. In the other direction PushObject picks the most derived
 * bound class and reuses the box in a weak cache, so an object keeps one identity in scripts. The
 * type maps serve the whole process, while metatables, caches and shared functions belong to one
 * state.
 */
#include "engine/lua/Binder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/lua/Reflect.h"

namespace lua {

namespace {
using TypeMap = std::unordered_map<std::type_index, const ClassInfo*>;
// A function-local static is built on first use, so a registration made while another source
// file's globals initialise still finds a constructed map.
TypeMap& DynamicClasses() {
    static TypeMap map;
    return map;
}
// Dynamic types without a binding of their own, resolved to their deepest bound ancestor.
TypeMap& ResolvedClasses() {
    static TypeMap map;
    return map;
}
// Counts the class itself: null gives 0, a class without a base 1, its direct child 2.
int Depth(const ClassInfo* c) {
    int d = 0;
    for (; c; c = c->base) ++d;
    return d;
}
}  // namespace

// Matches the exact C++ type only; ResolveDynamic is the look-up that accepts ancestors.
const ClassInfo* FindDynamic(std::type_index type) {
    auto& m = DynamicClasses();
    auto it = m.find(type);
    return it == m.end() ? nullptr : it->second;
}

// Registering the same type again replaces its earlier ClassInfo.
void RegisterDynamic(std::type_index type, const ClassInfo* info) {
    DynamicClasses()[type] = info;
    ResolvedClasses().clear();  // a new class may be deeper than what was resolved
}

// Tries the exact type, then the remembered answer, then a scan of the registered classes. typeid
// on the dereferenced pointer yields the object's real type, whatever static type the caller held.
const ClassInfo* ResolveDynamic(const engine::Object* obj) {
    if (!obj) return nullptr;
    std::type_index type = typeid(*obj);
    if (const ClassInfo* exact = FindDynamic(type)) return exact;
    auto& resolved = ResolvedClasses();
    if (auto it = resolved.find(type); it != resolved.end()) return it->second;
    const ClassInfo* best = nullptr;
    int bestDepth = 0;
    // The greatest depth wins, so with matching ancestors at depths 1, 2 and 3 the one at 3 is
    // taken. The map has no order, so between two matches of equal depth the choice is
    // unspecified.
    for (const auto& [t, info] : DynamicClasses()) {
        if (!info->isInstance || !info->isInstance(obj)) continue;
        int d = Depth(info);
        if (d > bestDepth) best = info, bestDepth = d;
    }
    // A null result is stored as well: a type without a bound ancestor costs one scan, not one per
    // push, until the next registration clears the map.
    resolved[type] = best;
    return best;
}

namespace detail {

namespace {
// Only the addresses of these constants matter. As light userdata they are registry keys that no
// string or other module's key can collide with; the const_casts merely satisfy the Lua API, and
// nothing writes through them.
const char kIndexFactoryKey = 0;
const char kSetMetaKey = 0;
const char kSharedKey = 0;  // table of the functions every class metatable shares

// Instance look-up in Lua so that LuaJIT compiles it into the caller's trace: a method is one
// rawget away; a variable is one getter call.
constexpr const char* kIndexFactory = R"(
local rawget = rawget
return function(methods, getters, setters, findGet, findSet)
    local function index(self, k)
        local m = rawget(methods, k)
        if m ~= nil then return m end
        local g = getters[k]
        if g ~= nil then return g(self) end
        return findGet(self, k)
    end
    local function newindex(self, k, v)
        local s = setters[k]
        if s ~= nil then return s(self, v) end
        return findSet(self, k, v)
    end
    return index, newindex
end
)";

// Leaves nil when the class was not opened in this state. A ClassInfo is shared by the process but
// each state has its own registry, so callers have to test the result or use PushBoundMeta.
void PushMeta(lua_State* L, const ClassInfo* info) {
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// PushMeta for a class that must be bound: raises otherwise (the error unwinds the stack).
void PushBoundMeta(lua_State* L, const ClassInfo* info) {
    PushMeta(L, info);
    if (!lua_istable(L, -1))
        luaL_error(L, "class %s is not bound in this state",
                   info->name.empty() ? "?" : info->name.c_str());
}

// Gives back the reference PushObject took with retain(). `obj` is copied out before the
// destructor ends the box, which also drops `keep`; boxes without an engine object have nothing
// more to release. Lua frees the memory itself.
int ObjectGc(lua_State* L) {
    auto* b = AsBox<ObjectBox>(L, 1, kObjectMagic);
    if (!b) return 0;
    engine::Object* obj = b->obj;
    b->~ObjectBox();
    b->magic = 0;
    if (obj) obj->release();
    return 0;
}

// Engine objects compare as objects, so two boxes made through different classes can be equal;
// plain pointers compare by address. If one side alone has an engine object, the other enters
// SameObject as null.
int ObjectEq(lua_State* L) {
    auto* a = AsBox<ObjectBox>(L, 1, kObjectMagic);
    auto* b = AsBox<ObjectBox>(L, 2, kObjectMagic);
    if (!a || !b) {
        lua_pushboolean(L, 0);
    } else if (a->obj || b->obj) {
        lua_pushboolean(L, engine::SameObject(a->obj, b->obj));
    } else {
        lua_pushboolean(L, a->ptr == b->ptr);
    }
    return 1;
}

// A live component of class Game.Health on an object named Player prints "Player (Game.Health)",
// and a destroyed object prints "null". A value without an engine object prints its class and
// address.
int ObjectTostring(lua_State* L) {
    auto* b = AsBox<ObjectBox>(L, 1, kObjectMagic);
    if (!b) {
        lua_pushstring(L, "?");
    } else if (b->obj) {
        // A component is named by its object, as its `name` reads.
        const engine::Object* named = b->obj;
        if (auto* c = dynamic_cast<const engine::Component*>(b->obj); c && c->gameObject())
            named = c->gameObject();
        if (b->obj->destroyed()) lua_pushstring(L, "null");
        else lua_pushfstring(L, "%s (%s)", named->name().c_str(), b->cls->name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
    }
    return 1;
}

// Builds the table on first use in a state, then pushes the one function stored under `name`.
// Sharing matters for __eq: Lua calls it for two userdata of different metatables only if both
// hold the very same function value, and a fresh lua_pushcfunction per class would not be that.
void PushShared(lua_State* L, const char* name) {
    lua_pushlightuserdata(L, const_cast<char*>(&kSharedKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, ObjectGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, ObjectEq);
        lua_setfield(L, -2, "__eq");
        lua_pushcfunction(L, ObjectTostring);
        lua_setfield(L, -2, "__tostring");
        lua_pushlightuserdata(L, const_cast<char*>(&kSharedKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
}

// Weak values let a box be collected once scripts drop it, although the cache still lists it.
void PushCache(lua_State* L) { PushWeakValuesTable(L, &kCacheKey); }

// Runs the destructor alone, because the userdata block belongs to Lua.
int SetGc(lua_State* L) {
    static_cast<OverloadSet*>(lua_touserdata(L, 1))->~OverloadSet();
    return 0;
}

const char* KindText(Kind k) {
    return k == Kind::Ctor ? "invalid arguments to ctor method: " : "invalid arguments to method: ";
}

// What a script passed, in the words of the signatures: bound classes and value types by name,
// numbers with their value (a range is often what failed), other values by their Lua type.
std::string DescribeArg(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNUMBER: {
            char buf[48];
            std::snprintf(buf, sizeof buf, "number %.14g", lua_tonumber(L, i));
            return buf;
        }
        case LUA_TUSERDATA: {
            if (auto* b = AsBox<ObjectBox>(L, i, kObjectMagic))
                return b->obj && b->obj->destroyed() ? b->cls->name + " (destroyed)" : b->cls->name;
            std::string name = "userdata";
            // luaL_getmetafield pushes nothing when it fails, so the pop belongs inside the
            // branch. The type check keeps a null from lua_tostring out of the std::string.
            if (luaL_getmetafield(L, i, "__name")) {
                if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            return name;
        }
        default:
            return luaL_typename(L, i);
    }
}

// Lists at most eight values from index `first`. With first = 2 and n = 10 there are nine: indices
// 2 to 9 are described and ", ..." stands for the last. When first is above n the result is "()".
std::string DescribeArgs(lua_State* L, int first, int n) {
    constexpr int kShown = 8;
    std::string out;
    for (int i = first; i <= n && i < first + kShown; ++i)
        out += (i == first ? "" : ", ") + DescribeArg(L, i);
    if (n - first + 1 > kShown) out += ", ...";
    return "(" + out + ")";
}

// "(int, string) -> boolean" without its result: the parameter list up to its closing bracket.
std::string ParameterList(const std::string& signature) {
    // Depth is counted because a parameter may contain brackets itself: "(function(int) -> int,
    // string) -> boolean" goes 1, 2, 1, 0 and is cut after "string)". Text whose brackets do not
    // close comes back whole.
    int depth = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        if (signature[i] == '(') ++depth;
        else if (signature[i] == ')' && --depth == 0) return signature.substr(0, i + 1);
    }
    return signature;
}

// The text of a call that matched no overload: the fixed start, then what was given and what
// each overload takes.
std::string NoMatchText(lua_State* L, const OverloadSet& set, int n) {
    // Setters are absent here because Dispatch sends them to BadValueText.
    bool self = set.kind == Kind::Method || set.kind == Kind::Getter;
    std::string text = std::string(KindText(set.kind)) + set.fullName;
    int first = 1;
    bool noSelf = false;
    if (self) {
        // A valid object in slot 1 is left out of the described arguments. Without one the
        // description starts at slot 1, so a method called with '.' shows everything it received
        // plus the hint about ':'.
        if (n >= 1 && AsBox<ObjectBox>(L, 1, kObjectMagic)) first = 2;
        else noSelf = true;
    }
    text += ": given " + DescribeArgs(L, first, n);
    if (noSelf) text += " without an object to call it on (call it with ':')";
    text += "; accepts ";
    for (size_t i = 0; i < set.items.size(); ++i) {
        if (i) text += " | ";
        text += set.items[i].signature ? ParameterList(set.items[i].signature()) : "(?)";
    }
    return text;
}

// A setter's value that matched no overload: the type wanted and the one given.
std::string BadValueText(lua_State* L, const OverloadSet& set, int n) {
    // Gives, for example, "invalid value for variable: Game.Unit.hp: expects int, given string".
    // Only the first overload is consulted, as AddAccessor creates its sets with a single entry.
    std::string text = "invalid value for variable: " + set.fullName;
    if (set.items.empty() || !set.items.front().signature) return text;
    std::string wanted = ParameterList(set.items.front().signature());
    // Strips the outer brackets, so "(int)" becomes "int".
    if (wanted.size() >= 2 && wanted.front() == '(' && wanted.back() == ')')
        wanted = wanted.substr(1, wanted.size() - 2);
    text += ": expects " + wanted;
    // The value is the last argument: slot 2 for an instance setter, after self, and slot 1 for a
    // static one.
    if (n >= 1) text += ", given " + DescribeArg(L, n);
    return text;
}

// Raises `text` with the caller's position, as luaL_error does; the string is gone before the
// jump.
int RaiseText(lua_State* L, std::string (*make)(lua_State*, const OverloadSet&, int),
              const OverloadSet& set, int n) {
    {
        std::string text = make(L, set, n);
        luaL_where(L, 1);
        lua_pushlstring(L, text.data(), text.size());
    }
    // The position lies below the text on the stack, so joining the two puts the position in
    // front.
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace

// On in debug builds; SHELL_LUA_STACK_CHECKS=1 or 0 decides in any build (the tests set 1 for
// every test program and every shell they launch).
bool stackChecks = [] {
    // Read once, during static initialisation. A non-empty value other than exactly "0" switches
    // the checks on, and an empty one counts as unset and leaves the choice to the build type.
    const char* v = std::getenv("SHELL_LUA_STACK_CHECKS");
    if (v && *v) return std::strcmp(v, "0") != 0;
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}();

// The int result lets a caller write `return RaiseUnbalanced(...)`; luaL_error does not come back.
int RaiseUnbalanced(lua_State* L, const char* name, int nargs, int results) {
    int top = lua_gettop(L);
    return luaL_error(
        L, "%s: binding left the Lua stack unbalanced (%d arguments, %d results, top %d)", name,
        nargs, results, top);
}

namespace {

// Expects arguments that the entry's match has already accepted.
int CallEntry(lua_State* L, const OverloadSet& set, const OverloadEntry& e, int nargs) {
    return Guarded(L, set.fullName.c_str(), nargs, [&] { return e.invoke(L, e.fn); });
}

// A raw lua_CFunction: upvalue 1 the function, upvalue 2 its full name.
int RawDispatch(lua_State* L) {
    // The order of the upvalues must agree with PushRaw. The name stays valid during the call
    // because the closure holds the string.
    lua_CFunction f = lua_tocfunction(L, lua_upvalueindex(1));
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    return Guarded(L, name, lua_gettop(L), [&] { return f(L); });
}

// The exact pass, each overload matched and called in one step; false when none matched or
// the matching one has a destroyed self (the full pass below then raises the right error).
bool DispatchExact(lua_State* L, const OverloadSet& set, int n, int& results) {
    // Kept outside the lambda because the value passed back through Guarded is a result count,
    // which cannot tell "matched with no results" from "did not match".
    Tried tried = Tried::NoMatch;
    results = Guarded(L, set.fullName.c_str(), n, [&] {
        int r = 0;
        for (const auto& e : set.items) {
            // Overloads are tried in registration order and the first match ends the loop. An
            // outcome other than NoMatch stops it too, so a destroyed self is not offered to a
            // later overload.
            tried = e.tryExact(L, e.fn, n, &r);
            if (tried != Tried::NoMatch) break;
        }
        // `r` counts only after a real call; otherwise zero results are reported and the arguments
        // stay in place for the passes in Dispatch.
        return tried == Tried::Called ? r : 0;
    });
    return tried == Tried::Called;
}

}  // namespace

// Picks an overload in passes of growing tolerance: exact match and call in one step, exact match
// again, relaxed, then narrowing for a lone overload. Each pass covers the whole set before the
// next begins, so an exact match registered last beats a relaxed match registered first. Upvalue 1
// is the OverloadSet.
int Dispatch(lua_State* L) {
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    if (int results = 0; DispatchExact(L, *set, n, results)) return results;
    const OverloadEntry* hit = nullptr;
    // Matches without calling, so an overload that DispatchExact refused for its destroyed self
    // becomes the hit here and reaches the destroyed-object errors below, not the no-match text.
    for (const auto& e : set->items) {
        if (e.match(L, n, kExactPass)) {
            hit = &e;
            break;
        }
    }
    if (!hit) {
        for (const auto& e : set->items) {
            if (e.match(L, n, kRelaxedPass)) {
                hit = &e;
                break;
            }
        }
    }
    // One overload: no choice for a range to make, so an integral number out of an integer
    // parameter's range narrows as a C cast does (scripts write 65535 for a short -1).
    if (!hit && set->items.size() == 1 && set->items.front().match(L, n, kNarrowPass))
        hit = &set->items.front();
    bool self = set->kind == Kind::Method || set->kind == Kind::Getter || set->kind == Kind::Setter;
    if (!hit) {
        if (set->kind == Kind::Setter) {
            // Checked before the value is blamed: on a destroyed object the script should learn
            // about the object, whatever it tried to assign.
            if (auto* b = AsBox<ObjectBox>(L, 1, kObjectMagic); b && b->obj && b->obj->destroyed())
                return luaL_error(L, "attempt to index %s on a nil value", set->member.c_str());
            return RaiseText(L, BadValueText, *set, n);
        }
        if (set->kind == Kind::StaticSetter) return RaiseText(L, BadValueText, *set, n);
        return RaiseText(L, NoMatchText, *set, n);
    }
    if (self) {
        // The cast relies on the match having accepted slot 1 as the object.
        auto* b = static_cast<ObjectBox*>(lua_touserdata(L, 1));
        if (b->obj && b->obj->destroyed()) {
            // Method calls name the full method. Variable access borrows Lua's wording for
            // indexing nil, since a destroyed object counts as absent to scripts.
            if (set->kind == Kind::Method)
                return luaL_error(L, "attempt to call %s on a destroyed object",
                                  set->fullName.c_str());
            return luaL_error(L, "attempt to index %s on a nil value", set->member.c_str());
        }
    }
    return CallEntry(L, *set, *hit, n);
}

namespace {

// Leaves a closure on the stack with the set as upvalue 1. The set lives in userdata so that Lua's
// collector ends it together with the last closure using it.
void PushNewSet(lua_State* L, std::string fullName, std::string member, Kind kind,
                std::vector<OverloadEntry> entries) {
    auto* set = static_cast<OverloadSet*>(lua_newuserdata(L, sizeof(OverloadSet)));
    // lua_newuserdata returns raw memory, so the set is constructed before its fields are
    // assigned. The metatable follows at the end, which keeps SetGc from running on an unbuilt
    // set.
    new (set) OverloadSet();
    set->fullName = std::move(fullName);
    set->member = std::move(member);
    set->kind = kind;
    set->items = std::move(entries);
    lua_pushlightuserdata(L, const_cast<char*>(&kSetMetaKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, SetGc);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, const_cast<char*>(&kSetMetaKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
    // A lone overload gets its own entry point and skips the choice; AddFunction switches the
    // closure to Dispatch when a second overload arrives.
    lua_pushcclosure(L, set->items.size() == 1 ? set->items.front().single : Dispatch, 1);
}

// Whether the value at `idx` is an overload set's userdata.
bool IsSet(lua_State* L, int idx) {
    // Compares metatable identity. lua_getmetatable pushes nothing when there is none, so the
    // early return leaves the stack level; past it, the metatable and the registry value are
    // popped together.
    if (!lua_isuserdata(L, idx) || !lua_getmetatable(L, idx)) return false;
    lua_pushlightuserdata(L, const_cast<char*>(&kSetMetaKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// Valid in closures that OpenClass made with the ClassInfo as upvalue 1.
const ClassInfo* UpInfo(lua_State* L) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Calls the function on top with the given stack values; leaves one result.
void CallWith(lua_State* L, int a, int b) {
    // Zero means no argument, which is unambiguous because stack slots start at 1. The indices
    // have to be absolute, as the function and copied values are pushed above them.
    int n = 0;
    if (a) {
        lua_pushvalue(L, a);
        ++n;
    }
    if (b) {
        lua_pushvalue(L, b);
        ++n;
    }
    lua_call(L, n, 1);
}

// `key` is an absolute stack index, since the table is pushed on top before it is used. The read
// is raw, and a class not bound in this state simply has no field.
bool HasField(lua_State* L, const ClassInfo* info, const char* table, int key) {
    PushMetaField(L, info, table);
    bool found = false;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, key);
        lua_rawget(L, -2);
        found = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

// Caches `value` (stack index) under key 2 in `table` of `info`'s metatable or class table.
void CacheIn(lua_State* L, const ClassInfo* info, const char* table, int value) {
    // The copy lets the next access succeed in the Lua index function without entering C++. It is
    // not refreshed: once a derived class has cached a base member, replacing that member on the
    // base does not change what instances of the derived class see.
    PushMetaField(L, info, table);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, value);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Instance read that missed the class's own methods and getters: bases, then nil.
int FindGet(lua_State* L) {
    // The nearest base goes first, and within one base its class table comes before its getters.
    // The class itself was already checked by the Lua index function. A miss is not cached, so
    // reading an unknown name walks the chain again.
    const ClassInfo* info = UpInfo(L);
    for (const ClassInfo* b = info->base; b; b = b->base) {
        PushMetaField(L, b, "__cls");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                // lua_gettop gives the found value an absolute index, which stays right while
                // CacheIn pushes above it.
                CacheIn(L, info, "__cls", lua_gettop(L));
                return 1;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        PushMetaField(L, b, "__getters");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                CacheIn(L, info, "__getters", lua_gettop(L));
                CallWith(L, 1, 0);
                return 1;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return 0;
}

// Instance write that missed the class's own setters: the bases are searched and a found setter is
// cached. Unlike a read, a miss raises, so scripts cannot add fields to an instance.
int FindSet(lua_State* L) {
    const ClassInfo* info = UpInfo(L);
    for (const ClassInfo* b = info->base; b; b = b->base) {
        PushMetaField(L, b, "__setters");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                CacheIn(L, info, "__setters", lua_gettop(L));
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                lua_call(L, 2, 0);
                return 0;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
    // Starts at the class itself, because a variable with a getter but no setter of its own also
    // ends up here. This separates read-only variables from unknown names.
    for (const ClassInfo* c = info; c; c = c->base) {
        if (HasField(L, c, "__getters", 2))
            return luaL_error(L, "%s.%s is read-only", info->name.c_str(), key);
    }
    return luaL_error(L, "cannot set unknown field '%s' on %s", key, info->name.c_str());
}

// Class table reads: static variables, then the bases' class tables.
int StaticIndex(lua_State* L) {
    const ClassInfo* info = UpInfo(L);
    // Lua calls this after a raw miss in the class table, so the class's own table needs no second
    // look and only its static getters are tried.
    for (const ClassInfo* c = info; c; c = c->base) {
        // Constructors are not inherited.
        if (c != info &&
            !(lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "New") == 0)) {
            PushMetaField(L, c, "__cls");
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                if (!lua_isnil(L, -1)) return 1;
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        PushMetaField(L, c, "__sgetters");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                // Static getters take no self and run on each read; the value is not stored.
                lua_call(L, 0, 1);
                return 1;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return 0;
}

// Write of a name the class table does not hold yet. Static setters of the class and its bases
// come first, then the read-only check, and what remains becomes a new entry in the class table.
// Assigning to an existing entry bypasses this function.
int StaticNewIndex(lua_State* L) {
    const ClassInfo* info = UpInfo(L);
    for (const ClassInfo* c = info; c; c = c->base) {
        PushMetaField(L, c, "__ssetters");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                lua_pushvalue(L, 3);
                lua_call(L, 1, 0);
                return 0;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    for (const ClassInfo* c = info; c; c = c->base) {
        if (HasField(L, c, "__sgetters", 2)) {
            const char* key = lua_tostring(L, 2);
            return luaL_error(L, "%s.%s is read-only", info->name.c_str(), key ? key : "?");
        }
    }
    // The loops popped what they pushed, so key and value are on top again. Since instances use
    // the class table as their methods table, a function added here is callable on them at once.
    lua_rawset(L, 1);  // scripts may extend class tables
    return 0;
}

// Cls(...) is Cls.New(...).
int CallNew(lua_State* L) {
    // Cls(1, 2) arrives as [Cls, 1, 2]. New is pushed and replaces slot 1, giving [New, 1, 2],
    // hence top - 1 = 2 arguments. The raw read keeps a base's constructor from being used for a
    // derived class.
    const ClassInfo* info = UpInfo(L);
    lua_pushliteral(L, "New");
    lua_rawget(L, 1);
    if (lua_isnil(L, -1)) return luaL_error(L, "%s has no constructor", info->name.c_str());
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

}  // namespace

// Leaves exactly one value, nil when the class is not bound in this state, so callers test for a
// table and pop once either way.
void PushMetaField(lua_State* L, const ClassInfo* info, const char* name) {
    PushMeta(L, info);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        lua_remove(L, -2);
    }
}

// For "Game.NetManager" it goes from the globals to Game to NetManager, leaving only the last
// table on the stack. Missing steps are created, and a step holding something other than a table
// is replaced by a new table. An empty path counts as one segment with an empty name, not as the
// globals.
void PushPath(lua_State* L, std::string_view path) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) dot = path.size();
        std::string part(path.substr(start, dot - start));
        lua_getfield(L, -1, part.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

void PushClassTable(lua_State* L, const ClassInfo* info) {
    PushMetaField(L, info, "__cls");
    if (!lua_istable(L, -1))
        luaL_error(L, "class %s is not bound in this state", info->name.c_str());
}

// Creates the class table, the instance metatable and the class table's own metatable. Calling it
// again in the same state only sets the name and returns. `info` must outlive the state: its
// address is the registry key and sits in the closures' upvalues.
void OpenClass(lua_State* L, ClassInfo* info, std::string_view path, bool engineObject) {
    int top = lua_gettop(L);
    info->name = std::string(path);
    PushMeta(L, info);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_pop(L, 1);

    // An existing table at this path is reused, so entries already in it survive.
    PushPath(L, path);  // cls
    int cls = lua_gettop(L);
    lua_newtable(L);  // meta
    int meta = lua_gettop(L);
    const char* tables[] = {"__getters", "__setters", "__sgetters", "__ssetters"};
    for (const char* t : tables) {
        lua_newtable(L);
        lua_setfield(L, meta, t);
    }
    lua_pushvalue(L, cls);
    lua_setfield(L, meta, "__cls");
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, meta, "__name");
    for (const char* f : {"__gc", "__eq", "__tostring"}) {
        PushShared(L, f);
        lua_setfield(L, meta, f);
    }

    // The Lua factory is compiled once per state and then called per class, giving each class
    // index functions bound to its own tables.
    lua_pushlightuserdata(L, const_cast<char*>(&kIndexFactoryKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, kIndexFactory, std::strlen(kIndexFactory), "=binder") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0)
            luaL_error(L, "binder: %s", lua_tostring(L, -1));
        lua_pushlightuserdata(L, const_cast<char*>(&kIndexFactoryKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // The class table serves as the methods table, so static functions and methods share one
    // namespace.
    lua_pushvalue(L, cls);
    lua_getfield(L, meta, "__getters");
    lua_getfield(L, meta, "__setters");
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, FindGet, 1);
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, FindSet, 1);
    lua_call(L, 5, 2);
    // The factory returns index, then newindex; the second is on top and is therefore stored
    // first.
    lua_setfield(L, meta, "__newindex");
    lua_setfield(L, meta, "__index");

    // Registered after the metatable is filled, so an error raised earlier leaves the class
    // unbound and not half built.
    lua_pushlightuserdata(L, info);
    lua_pushvalue(L, meta);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // the class table's own metatable
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, StaticIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, StaticNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, CallNew, 1);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, cls);
    (void)engineObject;
    lua_settop(L, top);
}

// Adds overloads to the function of this name or creates it. `cls` must be an absolute index. When
// a set already exists its kind and full name stay as first registered and the new ones are
// ignored.
void AddFunction(lua_State* L, int cls, const char* name, std::string fullName, Kind kind,
                 std::vector<OverloadEntry> entries) {
    // A raw read sees this class only. A base's function of the same name is hidden by the new
    // one, not extended.
    lua_pushstring(L, name);
    lua_rawget(L, cls);
    if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1)) {
        if (IsSet(L, -1)) {
            auto* set = static_cast<OverloadSet*>(lua_touserdata(L, -1));
            for (auto& e : entries) set->items.push_back(e);
            entries.clear();
            // The closure in the class table is swapped, while a copy of the old one taken
            // earlier, such as one cached for a derived class, is not. The stack holds the old
            // function and the set; the new closure consumes the set, leaving one value to pop.
            if (lua_tocfunction(L, -2) != Dispatch) {
                // It had one overload: the general dispatcher takes over, sharing the set.
                lua_pushcclosure(L, Dispatch, 1);
                lua_setfield(L, cls, name);
                lua_pop(L, 1);
            } else {
                lua_pop(L, 2);
            }
            return;
        }
        // A C function with some other upvalue, such as one from PushRaw, is not extended but
        // overwritten below.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    PushNewSet(L, std::move(fullName), name, kind, std::move(entries));
    lua_setfield(L, cls, name);
}

// Stores a one-entry set in the table for its kind. Adding the same name and kind again replaces
// the accessor.
void AddAccessor(lua_State* L, const ClassInfo* info, const char* name, Kind kind,
                 OverloadEntry entry) {
    const char* table = kind == Kind::Getter         ? "__getters"
                        : kind == Kind::Setter       ? "__setters"
                        : kind == Kind::StaticGetter ? "__sgetters"
                                                     : "__ssetters";
    PushMetaField(L, info, table);
    if (!lua_istable(L, -1)) {
        // luaL_error jumps away before a set could take over the entry, so its `fn` is released
        // here by hand.
        entry.destroy(entry.fn);
        luaL_error(L, "class %s is not bound in this state", info->name.c_str());
    }
    std::vector<OverloadEntry> one{entry};
    PushNewSet(L, info->name + "." + name, name, kind, std::move(one));
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Leaves a closure with the function as upvalue 1 and its name as upvalue 2, as RawDispatch reads
// them.
void PushRaw(lua_State* L, lua_CFunction f, const std::string& fullName) {
    lua_pushcfunction(L, f);
    lua_pushlstring(L, fullName.data(), fullName.size());
    lua_pushcclosure(L, RawDispatch, 2);
}

// Pushes the box for `p`: chooses the most derived usable class, looks in the cache, and creates
// and caches a box if none fits. The box holds a reference on `obj` until ObjectGc, and `keep`
// holds shared ownership for other values.
void PushObject(lua_State* L, void* p, const ClassInfo* cls, engine::Object* obj,
                std::shared_ptr<void> keep) {
    // A destroyed engine object is absent to scripts, as everywhere in the engine.
    if (!p || (obj && obj->destroyed())) {
        lua_pushnil(L);
        return;
    }
    if (obj) {
        const ClassInfo* d = ResolveDynamic(obj);
        // Only a class bound as derived from the static one: otherwise the static class's
        // members would be lost.
        bool derived = false;
        // Walks up from the dynamic class until it meets `cls`.
        for (const ClassInfo* c = d; c && !derived; c = c->base) derived = c == cls;
        if (d && d != cls && derived && d->fromObject) {
            // Classes are registered for the whole process, so the dynamic class may lack a
            // metatable in this state; the static class is then kept.
            PushMeta(L, d);
            bool bound = lua_istable(L, -1);
            lua_pop(L, 1);
            if (bound) {
                // The pointer is recomputed with the class, because with multiple inheritance a
                // derived object and its base part can have different addresses.
                p = d->fromObject(obj);
                cls = d;
            }
        }
    }
    // Engine objects are keyed by their Object address, so pushes through different base pointers
    // find the same box. Other values are keyed by `p`.
    void* identity = obj ? static_cast<void*>(obj) : p;
    PushCache(L);
    lua_pushlightuserdata(L, identity);
    lua_rawget(L, -2);
    // An address alone does not prove identity: a struct and its first member share one. A cached
    // box counts only if it converts to the wanted class; otherwise a new box takes over the
    // entry.
    if (auto* b = AsBox<ObjectBox>(L, -1, kObjectMagic); b && CastTo(b, cls)) {
        // A box first made without an owner adopts one offered later, so the value stays alive as
        // long as the box.
        if (!b->keep && keep) b->keep = std::move(keep);
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    PushBoundMeta(L, cls);
    auto* b = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    new (b) ObjectBox{kObjectMagic, cls, p, obj, std::move(keep)};
    // Taken before the metatable is attached, so that ObjectGc's release has a matching retain.
    if (obj) obj->retain();
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    // cache[identity] = ud
    lua_pushlightuserdata(L, identity);
    // The stack is cache, box, identity, box, which puts the cache at -4. Removing it afterwards
    // leaves the box alone on top.
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Skips the cache and the dynamic class, so pushing one pointer twice gives two boxes; they still
// compare equal through ObjectEq. `obj` stays null, which leaves the lifetime to `keep`.
void PushFreshObject(lua_State* L, void* p, const ClassInfo* cls, std::shared_ptr<void> keep) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    void* mem = lua_newuserdata(L, sizeof(ObjectBox));
    PushBoundMeta(L, cls);  // raising leaves the box unfilled, with no __gc
    new (mem) ObjectBox{kObjectMagic, cls, p, nullptr, std::move(keep)};
    lua_setmetatable(L, -2);
}

// Makes the copy once per class and state and reuses it afterwards. A value carrying this
// metatable is collected without ObjectGc, so its destructor and release() do not run.
void PushMetaWithoutGc(lua_State* L, const ClassInfo* cls) {
    static const char kKey = 0;  // registry: class -> its metatable without __gc
    lua_pushlightuserdata(L, const_cast<char*>(&kKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&kKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    PushBoundMeta(L, cls);
    // A copy: the same index, comparison and names, the same tables of members.
    lua_newtable(L);
    // lua_next needs the key again for its next step, so the key is duplicated: one copy goes into
    // the raw write, the other stays. The copy is shallow, so accessors added later to the shared
    // tables show up in both metatables.
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushnil(L);
    lua_setfield(L, -2, "__gc");
    lua_remove(L, -2);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

}  // namespace detail

// Returns false and leaves the outputs alone when the value is not a bound object. A destroyed
// object still reports its class but gets an empty variable list, and a null `variables` asks for
// the class name only.
bool DescribeBound(lua_State* L, int idx, std::string& cls, std::vector<std::string>* variables) {
    auto* b = detail::AsBox<detail::ObjectBox>(L, idx, detail::kObjectMagic);
    if (!b || !b->cls) return false;
    cls = b->cls->name;
    if (!variables) return true;
    variables->clear();
    if (b->obj && b->obj->destroyed()) return true;
    for (BoundVariable& v : BoundVariables(L, b->cls)) variables->push_back(std::move(v.name));
    return true;
}

bool StackChecks() { return detail::stackChecks; }
void SetStackChecks(bool on) { detail::stackChecks = on; }

// Adds to a table already at `path` without clearing it, so two calls with the same path merge and
// a repeated name takes the later value. Values are stored as doubles, which hold integers exactly
// up to 2^53.
void Enum(lua_State* L, std::string_view path,
          std::initializer_list<std::pair<const char*, double>> items) {
    detail::PushPath(L, path);
    for (auto& [k, v] : items) {
        lua_pushnumber(L, v);
        lua_setfield(L, -2, k);
    }
    lua_pop(L, 1);
    // The documentation entry uses the full dotted path as the member name, under the empty class
    // name that stands for the globals.
    if (doc::Recording()) {
        std::string list;
        for (auto& [k, v] : items)
            list += (list.empty() ? "" : ", ") + std::string(k) + " = " + doc::NumberText(v);
        doc::NoteValue("", std::string(path), doc::Kind::Enum, "{" + list + "}");
    }
}

}  // namespace lua
