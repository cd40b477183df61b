#pragma once
// The userdata the script side sees for C++ values: int64 and ByteArray boxes, bound objects
// (with the registry of bound classes) and value types. Each box starts with a magic word, so
// that a type check is one size and one word compare.

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/object/Object.h"

namespace lua {

// 64-bit integers and byte arrays: their userdata carry a magic word so that a type check
// is one size and one word compare.

using Bytes = std::vector<uint8_t>;

namespace detail {
constexpr uint32_t kObjectMagic = 0x4C4F4253;  // bound object box
constexpr uint32_t kInt64Magic = 0x4C493634;
constexpr uint32_t kBytesMagic = 0x4C425954;
constexpr uint32_t kValueMagic = 0x4C56414C;

template <typename B>
inline B* AsBox(lua_State* L, int idx, uint32_t magic) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    if (lua_objlen(L, idx) < sizeof(B)) return nullptr;
    auto* b = static_cast<B*>(lua_touserdata(L, idx));
    return b->magic == magic ? b : nullptr;
}

struct Int64Box {
    uint32_t magic;
    int64_t value;
};
struct BytesBox {
    uint32_t magic;
    Bytes bytes;
};

// Registry keys (addresses) of the shared metatables.
extern const char kInt64Meta;
extern const char kBytesMeta;
extern const char kCacheKey;
}  // namespace detail

void PushInt64(lua_State* L, int64_t v);
// int64 userdata, or (relaxed) an integral number below 2^53 in magnitude.
bool IsInt64(lua_State* L, int idx, bool relaxed);
int64_t ToInt64(lua_State* L, int idx);
void PushBytes(lua_State* L, Bytes bytes);
void PushBytes(lua_State* L, const void* data, size_t size);
// A ByteArray's bytes or a string's bytes (nullptr otherwise).
const uint8_t* ToBytes(lua_State* L, int idx, size_t* size);

// ---------------------------------------------------------------------------------------
// Bound classes (filled in by lua::Class, Binder.h).

struct ClassInfo {
    std::string name;  // Lua path: "Game.NetManager", "UIManager"
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;                     // this class's pointer -> base's
    void* (*fromObject)(engine::Object*) = nullptr;       // engine classes only
    bool (*isInstance)(const engine::Object*) = nullptr;  // engine classes: a dynamic type test
    bool engineObject = false;
};
namespace detail {
// Constant-initialised, so reading it needs no guard on the binding hot paths.
template <typename T>
inline ClassInfo kInfoOf{};
}  // namespace detail
template <typename T>
inline ClassInfo& InfoOf() {
    return detail::kInfoOf<T>;
}
// The bound class registered for exactly this dynamic type (null if none).
const ClassInfo* FindDynamic(std::type_index type);
void RegisterDynamic(std::type_index type, const ClassInfo* info);
// The most derived bound class that `obj` is an instance of: its own type's, or, for a type
// that is not bound itself (a subclass made elsewhere), the deepest bound ancestor. Resolved
// once per dynamic type.
const ClassInfo* ResolveDynamic(const engine::Object* obj);

namespace detail {
struct ObjectBox {
    uint32_t magic;
    const ClassInfo* cls;  // class of `ptr`
    void* ptr;
    engine::Object* obj;         // engine objects: retained for the userdata's life
    std::shared_ptr<void> keep;  // shared plain objects
};

inline void* CastTo(const ObjectBox* b, const ClassInfo* target) {
    void* p = b->ptr;
    for (const ClassInfo* c = b->cls; c; c = c->base) {
        if (c == target) return p;
        if (!c->toBase) return nullptr;
        p = c->toBase(p);
    }
    return nullptr;
}
inline void* ObjectArg(lua_State* L, int idx, const ClassInfo* target) {
    auto* b = AsBox<ObjectBox>(L, idx, kObjectMagic);
    return b ? CastTo(b, target) : nullptr;
}
// Pushes a bound object (nil for null). `obj` non-null for engine objects.
void PushObject(lua_State* L, void* p, const ClassInfo* cls, engine::Object* obj,
                std::shared_ptr<void> keep);
// Pushes a new userdata sharing `keep` (a plain object, not an engine one), without the
// identity cache: see Fresh below.
void PushFreshObject(lua_State* L, void* p, const ClassInfo* cls, std::shared_ptr<void> keep);
// Pushes the metatable of a bound class less its __gc, made once per state: for userdata that
// own nothing themselves, whose owner is kept alive through their environment instead, so that
// the collector finalises that owner once rather than each of them. Raises when the class is
// not bound in this state.
void PushMetaWithoutGc(lua_State* L, const ClassInfo* cls);
// A class never bound has no Lua name: the error names the C++ class instead ("class
// engine::UIFont is not bound in this state").
[[noreturn]] void RaiseUnbound(lua_State* L, const std::type_info& type);
template <typename U>
inline void CheckNamed(lua_State* L, const void* p) {
    if (p && InfoOf<U>().name.empty()) [[unlikely]]
        RaiseUnbound(L, typeid(U));
}
}  // namespace detail

// Value types (Vector2, Vector3, Quaternion, Color): a userdata holding a copy.
namespace detail {
template <typename T>
inline const char kValueTag = 0;
template <typename T>
struct ValueBox {
    uint32_t magic;
    const char* tag;
    T value;
};
}  // namespace detail

namespace detail {
// Pushes the registry table under `key` with weak values, made on first use (object caches).
void PushWeakValuesTable(lua_State* L, const void* key);
}  // namespace detail

}  // namespace lua
