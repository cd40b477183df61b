/*
 * Converts Lua stack values to rapidjson trees and back. Reading goes from ValueToJson into
 * ToJson, which dispatches on the Lua type and marks tables, functions and live bound objects with
 * a "type" member. Writing goes from PushJson into the recursive Push, where a sample of the
 * variable's present value decides whether JSON becomes a vector, quaternion or colour rather than
 * a plain table. ValueFields describes those four types once for both directions. Copied strings
 * live in the allocator passed in, so it must outlive the values returned.
 */
#include "engine/inspect/LuaJson.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Utf8.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/Reflect.h"
#include "engine/ui/UITools.h"

namespace engine::inspect {

namespace {

using rapidjson::Value;

// Floats as they were written (0.3f, not 0.30000001192092896).
double Short(float f) {
    char buf[32];
    // Seven significant digits hide the float's rounding noise but do not identify every float:
    // 16777216 prints as 1.677722e+07 and comes back as 16777220.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
    return std::strtod(buf, nullptr);
}

// JSON has no NaN or infinity, so these become strings. Whole numbers below 2^53 in size are
// written as integers, 3 rather than 3.0; the bound also keeps the cast within int64_t.
Value Number(double d) {
    if (std::isnan(d)) return Value(rapidjson::StringRef("nan"));
    if (std::isinf(d)) return Value(rapidjson::StringRef(d > 0 ? "inf" : "-inf"));
    if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
        return Value(static_cast<int64_t>(d));
    return Value(d);
}

// Copies whole UTF-8 sequences and puts a replacement character in place of a byte that starts no
// valid one, so the JSON stays valid text. `max` is tested before each character, so the last one
// may run past it: with max 4, "abc€" is kept entire at six bytes.
Value Text(const char* s, size_t n, size_t max, JsonAllocator& alloc) {
    std::string out;
    out.reserve(std::min(n, max) + 4);
    size_t i = 0;
    while (i < n && out.size() < max) {
        size_t len = engine::Utf8SequenceLength(std::string_view(s, n), i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s + i, len);
            i += len;
        }
    }
    // The ellipsis marks text that was cut, and comes on top of `max`.
    if (i < n) out += "\xE2\x80\xA6";
    return Value(out.c_str(), static_cast<rapidjson::SizeType>(out.size()), alloc);
}

// The type name is copied into the allocator because callers pass pointers into strings that may
// die first, such as the local `name` in ToJson.
Value Typed(const char* type, JsonAllocator& alloc) {
    Value v(rapidjson::kObjectType);
    v.AddMember("type", Value(type, alloc), alloc);
    return v;
}

// The order of `names` must agree with the indices of `at`: arrays are matched by position,
// objects by name, and both reach the member through the same index. The last branch of `at` takes
// any other index, so callers must stay within the size of `names`.
template <typename T>
struct ValueFields;
template <>
struct ValueFields<Vector2> {
    static constexpr const char* type = "Vector2";
    static constexpr const char* names[] = {"x", "y"};
    static float* at(Vector2& v, int i) { return i == 0 ? &v.x : &v.y; }
};
template <>
struct ValueFields<Vector3> {
    static constexpr const char* type = "Vector3";
    static constexpr const char* names[] = {"x", "y", "z"};
    static float* at(Vector3& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : &v.z; }
};
template <>
struct ValueFields<Quaternion> {
    static constexpr const char* type = "Quaternion";
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    static float* at(Quaternion& v, int i) {
        return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : &v.w;
    }
};
template <>
struct ValueFields<Color> {
    static constexpr const char* type = "Color";
    static constexpr const char* names[] = {"r", "g", "b", "a"};
    static float* at(Color& v, int i) {
        return i == 0 ? &v.r : i == 1 ? &v.g : i == 2 ? &v.b : &v.a;
    }
};

template <typename T>
bool ValueTypeToJson(lua_State* L, int idx, Value& out, JsonAllocator& alloc) {
    // The box lookup doubles as the type test: null means the value is not a T, and `out` is left
    // alone so that the caller can try the next type.
    auto* b = lua::ValueStack<T>::box(L, idx);
    if (!b) return false;
    using F = ValueFields<T>;
    T v = b->value;
    out = Typed(F::type, alloc);
    for (int i = 0; i < static_cast<int>(std::size(F::names)); ++i)
        out.AddMember(rapidjson::StringRef(F::names[i]), Number(Short(*F::at(v, i))), alloc);
    return true;
}

Value ObjectToJson(const lua::detail::ObjectBox& b, JsonAllocator& alloc) {
    // A box without an object can still tell its class, so the type is given with neither path nor
    // name.
    if (!b.obj) return Typed(b.cls ? b.cls->name.c_str() : "object", alloc);
    // A destroyed object is shown as null, before its name or path is asked for.
    if (b.obj->destroyed()) return Value(rapidjson::kNullType);
    const char* cls = b.cls && !b.cls->name.empty() ? b.cls->name.c_str() : b.obj->TypeName();
    Value v = Typed(cls, alloc);
    const GameObject* go = dynamic_cast<const GameObject*>(b.obj);
    // A component is located by the path of the GameObject it sits on; an object that is neither
    // falls through to its own name.
    if (auto* c = dynamic_cast<const Component*>(b.obj)) go = c->gameObject();
    if (go) {
        std::string path = UITools::GetPath(*go);
        v.AddMember("path", Text(path.data(), path.size(), kNameBytes, alloc), alloc);
    } else {
        const std::string& name = b.obj->name();
        v.AddMember("name", Text(name.data(), name.size(), kNameBytes, alloc), alloc);
    }
    return v;
}

Value ToJson(lua_State* L, int idx, const ValueLimits& limits, JsonAllocator& alloc, int depth);

// `idx` must be absolute, because the walk pushes keys and values. For {10, 20, x = 1} the length
// is 2 and the entries are "1", "2" and "x".
Value TableToJson(lua_State* L, int idx, const ValueLimits& limits, JsonAllocator& alloc,
                  int depth) {
    Value v = Typed("table", alloc);
    v.AddMember("length", Value(static_cast<uint64_t>(lua_objlen(L, idx))), alloc);
    // A nested table shows its length alone, which bounds the output and ends the recursion for a
    // table that contains itself.
    if (depth > 0) return v;
    Value entries(rapidjson::kObjectType);
    size_t shown = 0, more = 0;
    lua_checkstack(L, 4);
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        int kt = lua_type(L, -2);
        if ((kt == LUA_TSTRING || kt == LUA_TNUMBER) && shown < limits.maxTableEntries) {
            // lua_next looks up its place by the key left on the stack, so a number key turned
            // into a string there would break the walk.
            lua_pushvalue(L, -2);  // a copy: lua_tolstring turns a number key into a string
            size_t n = 0;
            const char* k = lua_tolstring(L, -1, &n);
            Value key = Text(k, n, limits.maxStringBytes, alloc);
            lua_pop(L, 1);
            entries.AddMember(key, ToJson(L, lua_gettop(L), limits, alloc, depth + 1), alloc);
            ++shown;
        } else {
            // Counts both the entries beyond the limit and those whose key is neither string nor
            // number, such as a boolean or a table.
            ++more;
        }
        // Drops the value and leaves the key, which the next lua_next needs.
        lua_pop(L, 1);
    }
    v.AddMember("entries", entries, alloc);
    if (more) v.AddMember("more", Value(static_cast<uint64_t>(more)), alloc);
    return v;
}

Value ToJson(lua_State* L, int idx, const ValueLimits& limits, JsonAllocator& alloc, int depth) {
    // The helpers below push onto the stack, which would make a relative index point elsewhere.
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return Value(rapidjson::kNullType);
        case LUA_TBOOLEAN:
            return Value(lua_toboolean(L, idx) != 0);
        case LUA_TNUMBER:
            return Number(lua_tonumber(L, idx));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            return Text(s, n, limits.maxStringBytes, alloc);
        }
        case LUA_TTABLE:
            return TableToJson(L, idx, limits, alloc, depth);
        case LUA_TFUNCTION:
            return Typed("function", alloc);
        case LUA_TTHREAD:
            return Typed("thread", alloc);
        case LUA_TLIGHTUSERDATA:
            return Typed("lightuserdata", alloc);
        default:
            break;
    }
    using namespace lua::detail;
    if (auto* b = AsBox<ObjectBox>(L, idx, kObjectMagic)) return ObjectToJson(*b, alloc);
    // Written as an integer directly, not through Number, so values beyond 2^53 keep all their
    // digits.
    if (auto* b = AsBox<Int64Box>(L, idx, kInt64Magic)) return Value(b->value);
    if (auto* b = AsBox<BytesBox>(L, idx, kBytesMagic)) {
        Value v = Typed("ByteArray", alloc);
        v.AddMember("length", Value(static_cast<uint64_t>(b->bytes.size())), alloc);
        return v;
    }
    Value v;
    // At most one of these matches; a miss leaves `v` untouched, so the chain stops at the first
    // type that fits.
    if (ValueTypeToJson<Vector3>(L, idx, v, alloc) || ValueTypeToJson<Vector2>(L, idx, v, alloc) ||
        ValueTypeToJson<Quaternion>(L, idx, v, alloc) || ValueTypeToJson<Color>(L, idx, v, alloc))
        return v;
    std::string name = "userdata";
    lua_checkstack(L, 2);
    // Other userdata is named by its metatable's __name if that is a string, else plainly
    // "userdata". luaL_getmetafield pushes nothing when the field is absent, so the pop belongs
    // inside the branch.
    if (luaL_getmetafield(L, idx, "__name")) {
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return Typed(name.c_str(), alloc);
}

// --- JSON to Lua ---

constexpr int kMaxNesting = 32;

template <typename T>
bool PushValueType(lua_State* L, const rapidjson::Value& json, int like, std::string& error) {
    // The result says whether the sample is a T, not whether the push worked: false lets Push try
    // the next type, while a refused value returns true with `error` set and nothing pushed.
    auto* b = lua::ValueStack<T>::box(L, like);
    if (!b) return false;
    using F = ValueFields<T>;
    constexpr int n = static_cast<int>(std::size(F::names));
    // Starting from a copy of the sample keeps the fields not given: over a Vector2 of (3, 4),
    // {"y": 9} gives (3, 9) and [9] gives (9, 4). The sample itself is not changed.
    T v = b->value;
    if (json.IsArray()) {
        // A shorter array is accepted and fills the leading fields; a longer one is refused.
        if (json.Size() > static_cast<rapidjson::SizeType>(n)) {
            error = std::string(F::type) + " has " + std::to_string(n) + " fields, given " +
                    std::to_string(json.Size());
            return true;
        }
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i) {
            if (!json[i].IsNumber()) {
                error = std::string(F::type) + " field " + F::names[i] + " expects a number";
                return true;
            }
            *F::at(v, static_cast<int>(i)) = static_cast<float>(json[i].GetDouble());
        }
    } else {
        for (auto& m : json.GetObject()) {
            std::string key(m.name.GetString(), m.name.GetStringLength());
            // ValueToJson writes a "type" member, so it is accepted here, provided it names the
            // type the variable already holds.
            if (key == "type") {
                if (!m.value.IsString() || std::string_view(m.value.GetString()) != F::type) {
                    error = std::string("the variable holds a ") + F::type;
                    return true;
                }
                continue;
            }
            int at = -1;
            for (int i = 0; i < n; ++i)
                if (key == F::names[i]) at = i;
            if (at < 0) {
                error = std::string(F::type) + " has no field " + key;
                return true;
            }
            if (!m.value.IsNumber()) {
                error = std::string(F::type) + " field " + key + " expects a number";
                return true;
            }
            *F::at(v, at) = static_cast<float>(m.value.GetDouble());
        }
    }
    lua::ValueStack<T>::push(L, v);
    return true;
}

// {"path": P} or {"path": P, "type": C}: the object at P, or its component of class C.
bool PushObjectAt(lua_State* L, const rapidjson::Value& json, std::string& error) {
    // The caller must have checked that "path" exists, since rapidjson's operator[] asserts on a
    // missing member.
    const auto& p = json["path"];
    if (!p.IsString()) {
        error = "an object's \"path\" is a string";
        return false;
    }
    std::string path(p.GetString(), p.GetStringLength());
    Scene* scene = Scene::Current();
    GameObject* go = scene ? scene->FindObject(path, false) : nullptr;
    if (!go) {
        error = "no object " + path;
        return false;
    }
    Object* target = go;
    // Without a "type", or with one that is not a string or says "GameObject", the target stays
    // the object itself.
    if (auto t = json.FindMember("type"); t != json.MemberEnd() && t->value.IsString() &&
                                          std::string_view(t->value.GetString()) != "GameObject") {
        std::string cls(t->value.GetString());
        target = nullptr;
        for (const auto& c : go->components()) {
            if (c->destroyed()) continue;
            const lua::ClassInfo* info = lua::ResolveDynamic(c.get());
            // Matches the C++ type name or the full name of the resolved binding; the first live
            // component that fits is taken.
            if (cls == c->TypeName() || (info && cls == info->name)) {
                target = c.get();
                break;
            }
        }
        if (!target) {
            error = "no " + cls + " on " + path;
            return false;
        }
    }
    const lua::ClassInfo* info = lua::ResolveDynamic(target);
    // PushObject below needs the binding's converter and a class bound in this Lua state, so both
    // are checked first.
    if (!info || !info->fromObject || !lua::IsBoundIn(L, info)) {
        error = std::string(target->TypeName()) + " is not bound for scripts";
        return false;
    }
    lua::detail::PushObject(L, info->fromObject(target), info, target, nullptr);
    return true;
}

// Leaves exactly one new value on the stack on success and none on failure; the recursion below
// relies on this for its stack positions.
bool Push(lua_State* L, const rapidjson::Value& json, int like, std::string& error, int depth) {
    // The outermost value has depth 0, so depth 32 still passes and 33 is refused. This bounds the
    // C++ recursion, which an iterative parse of the text does not.
    if (depth > kMaxNesting) {
        error = "the value is nested deeper than " + std::to_string(kMaxNesting);
        return false;
    }
    lua_checkstack(L, 4);
    switch (json.GetType()) {
        case rapidjson::kNullType:
            lua_pushnil(L);
            return true;
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            lua_pushboolean(L, json.GetBool());
            return true;
        case rapidjson::kNumberType:
            // From 2^53 on, a double no longer holds every integer: 9007199254740993 would turn
            // into 9007199254740992. Such values are pushed as Int64 instead.
            if (json.IsInt64() && std::llabs(json.GetInt64()) >= (int64_t(1) << 53))
                lua::PushInt64(L, json.GetInt64());
            else lua_pushnumber(L, json.GetDouble());
            return true;
        case rapidjson::kStringType:
            lua_pushlstring(L, json.GetString(), json.GetStringLength());
            return true;
        default:
            break;
    }
    if (like && (json.IsObject() || json.IsArray())) {
        // A true from PushValueType only means that the sample's type matched; whether the value
        // was pushed is read from `error` having kept its length.
        size_t before = error.size();
        if (PushValueType<Vector3>(L, json, like, error) ||
            PushValueType<Vector2>(L, json, like, error) ||
            PushValueType<Quaternion>(L, json, like, error) ||
            PushValueType<Color>(L, json, like, error))
            return error.size() == before;
    }
    // Comes after the sample check and before the plain table, and applies at any depth, so a
    // table may hold scene objects: {"a": {"path": "X"}}.
    if (json.IsObject() && json.HasMember("path")) return PushObjectAt(L, json, error);
    lua_newtable(L);
    int table = lua_gettop(L);
    if (json.IsArray()) {
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i) {
            // Elements get no sample (0), so a nested {"x": 1, "y": 2} becomes a plain table,
            // never a Vector2.
            if (!Push(L, json[i], 0, error, depth + 1)) {
                // Cuts the stack back to below the new table, so a failure deep inside unwinds
                // level by level to the height at entry.
                lua_settop(L, table - 1);
                return false;
            }
            // JSON counts from 0 and Lua from 1. A null element stores nil, so [1, null, 3] leaves
            // t[2] empty.
            lua_rawseti(L, table, static_cast<int>(i + 1));
        }
        return true;
    }
    for (auto& m : json.GetObject()) {
        lua_pushlstring(L, m.name.GetString(), m.name.GetStringLength());
        if (!Push(L, m.value, 0, error, depth + 1)) {
            // The member's key is already on the stack above the table, and this drops both.
            lua_settop(L, table - 1);
            return false;
        }
        // Takes the key and value just pushed, in that order. A null value leaves the key absent
        // from the table.
        lua_rawset(L, table);
    }
    return true;
}

}  // namespace

rapidjson::Value TextJson(std::string_view text, size_t max, JsonAllocator& alloc) {
    return Text(text.data(), text.size(), max, alloc);
}

rapidjson::Value ValueToJson(lua_State* L, int idx, const ValueLimits& limits,
                             JsonAllocator& alloc) {
    return ToJson(L, idx, limits, alloc, 0);
}

bool PushJson(lua_State* L, const rapidjson::Value& json, int like, std::string& error) {
    // `like` is the stack index of the sample, and 0 passes through unchanged to mean none. A
    // relative index is fixed here, before anything is pushed.
    if (like < 0 && like > LUA_REGISTRYINDEX) like = lua_gettop(L) + like + 1;
    return Push(L, json, like, error, 0);
}

// Compact output has no whitespace between tokens and escapes line breaks inside strings, so it
// fits on one line; pretty output indents by one space per level.
std::string JsonText(const rapidjson::Value& json, bool pretty) {
    rapidjson::StringBuffer out;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(out);
        w.SetIndent(' ', 1);
        json.Accept(w);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(out);
        json.Accept(w);
    }
    return std::string(out.GetString(), out.GetSize());
}

}  // namespace engine::inspect
