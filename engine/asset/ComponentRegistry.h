#pragma once
// Type name -> how to make a component, read its fields from template JSON and copy a live one.
//
// A component type registers once, from an explicit set-up call of its module (for example
// engine::ui::RegisterComponents(ComponentRegistry::Get()), called by the application and by the
// tests that need it; no static-initialiser tricks):
//
//     reg.Register<UILabel>("UILabel",
//         [](UILabel& c, const FieldReader& f) {
//             if (auto t = f.String("text")) c.setText(*t);
//             c.trueTypeFont = f.Asset<Font>("font");          // asset by name, null if absent
//             c.target = f.ObjectAt("target");                  // object of the same template
//         },
//         [](UILabel& c, const UILabel& src, const CopyContext& cx) {
//             c.setText(src.text());
//             c.trueTypeFont = src.trueTypeFont;             // assets are shared, not copied
//             c.target = cx.Map(src.target);                 // inside the copy -> the copy's
//         });
//
// Template component JSON: {"type": "UILabel", "enabled": true, ...fields}. An asset field holds
// the asset's name ("atlas": "atlas/common"), found in the bundle that holds the template, then
// in its dependencies, then in any loaded bundle (Resources templates: Resources paths). In a
// bundle the name matches an asset's full name, its file-name part, or a trailing part of its
// path with or without extension ("Textures/white" finds "assets/ui/textures/white.png"). An
// object field holds a child path from the template root ("Panel/Label"; "" or "." is the root
// itself); a component field names the object and FieldReader::ComponentAt<T> takes the first T
// on it. Every object and every component of the copy exists before the first reader runs, and
// none has woken (Awake/OnEnable run when the whole copy is complete).
//
// A missing asset or a bad path is an error of the Instantiate (AssetError naming the template
// and the field); the partial copy is destroyed. A field of the wrong type or an unknown value
// (FieldReader::BadValue) is logged as one error naming the template, the object, the component
// and the field: that component keeps the fields read before it, and the rest of the template
// loads. An unknown component type is logged and left out the same way.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

namespace detail {
struct ReadState;
}

// Reads one component's fields from its template JSON object.
class FieldReader {
public:
    bool Has(std::string_view key) const;
    std::optional<std::string> String(std::string_view key) const;
    std::optional<double> Number(std::string_view key) const;
    std::optional<int> Int(std::string_view key) const;
    std::optional<bool> Bool(std::string_view key) const;
    // Arrays of numbers: [x, y], [x, y, z], [r, g, b, a] (0..1), [x, y, w, h].
    std::optional<std::vector<double>> Numbers(std::string_view key) const;
    std::optional<std::vector<std::string>> Strings(std::string_view key) const;
    std::optional<Vector2> Vec2(std::string_view key) const;
    std::optional<Vector3> Vec3(std::string_view key) const;
    std::optional<Color> ColorValue(std::string_view key) const;  // [r,g,b(,a)] or "#rrggbb(aa)"
    // The member's JSON text as written (nested data a component parses itself); "" if absent.
    std::string Json(std::string_view key) const;
    // Member names in file order.
    std::vector<std::string> Keys() const;

    // Asset named by the member; null when the member is absent or null; throws AssetError when
    // it names an asset that cannot be found or is of another kind.
    Ref<engine::Object> AssetOf(std::string_view key, AssetKind kind) const;
    template <typename T>
    Ref<T> Asset(std::string_view key) const {
        return RefCast<T>(AssetOf(key, AssetKindOf<T>::value));
    }
    // Object of the copy at the member's child path; null when absent; throws on a bad path.
    GameObject* ObjectAt(std::string_view key) const;
    // The same for a path or an asset name taken from nested data (lists of references).
    GameObject* ObjectAtPath(const std::string& path) const;
    Ref<engine::Object> AssetNamed(const std::string& name, AssetKind kind) const;
    template <typename T>
    T* ComponentAt(std::string_view key) const {
        GameObject* go = ObjectAt(key);
        return go ? go->GetComponent<T>() : nullptr;
    }
    // The template being copied, for a reader's own messages.
    std::string Where() const;
    // Fails the copy; the error names the template, the object path and the component type.
    [[noreturn]] void Fail(const std::string& what) const;
    // A value of the wrong type or out of its set: logged, and the rest of the template loads.
    [[noreturn]] void BadValue(const std::string& what) const;

    // Made by Instantiate.
    FieldReader(const detail::ReadState& state, const void* json) : st_(state), json_(json) {}

private:
    const detail::ReadState& st_;
    const void* json_;  // the component's rapidjson object
};

// Maps objects and components of the source of a copy to their counterparts in the copy.
// Anything outside the copied tree maps to itself.
class CopyContext {
public:
    GameObject* Map(GameObject* src) const;
    engine::Component* MapComponent(engine::Component* src) const;
    template <typename T>
    T* Map(T* src) const requires std::is_base_of_v<engine::Component, T> {
        return static_cast<T*>(MapComponent(src));
    }
    template <typename T>
    Ref<T> Map(const Ref<T>& src) const {
        return Ref<T>(Map(src.get()));
    }

    std::unordered_map<const engine::Object*, engine::Object*> map;
};

// One plain template field of ComponentRegistry::RegisterPlain.
template <typename T, typename M>
struct PlainField {
    const char* key;
    M T::*member;
    void read(T& c, const FieldReader& f) const {
        if constexpr (std::is_same_v<M, bool>) {
            if (auto v = f.Bool(key)) c.*member = *v;
        } else if constexpr (std::is_same_v<M, int>) {
            if (auto v = f.Int(key)) c.*member = *v;
        } else if constexpr (std::is_floating_point_v<M>) {
            if (auto v = f.Number(key)) c.*member = static_cast<M>(*v);
        } else {
            static_assert(std::is_same_v<M, std::string>,
                          "a plain field is bool, int, float or string");
            if (auto v = f.String(key)) c.*member = *v;
        }
    }
};
template <typename T, typename M>
PlainField<T, M> Field(const char* key, M T::*member) {
    return {key, member};
}

class ComponentRegistry {
public:
    using Reader = std::function<void(engine::Component&, const FieldReader&)>;
    using Copier =
        std::function<void(engine::Component&, const engine::Component&, const CopyContext&)>;
    struct Entry {
        std::string typeName;
        std::function<engine::Component*()> create;
        Reader read;  // may be empty: the component has no template fields
        Copier copy;  // may be empty: nothing to copy beyond `enabled`
    };

    static ComponentRegistry& Get();

    template <typename T>
    void Register(std::string typeName, std::function<void(T&, const FieldReader&)> read = {},
                  std::function<void(T&, const T&, const CopyContext&)> copy = {}) {
        Entry e;
        e.typeName = typeName;
        e.create = [] { return static_cast<engine::Component*>(new T()); };
        if (read)
            e.read = [read](engine::Component& c, const FieldReader& f) {
                read(static_cast<T&>(c), f);
            };
        if (copy)
            e.copy = [copy](engine::Component& c, const engine::Component& s,
                            const CopyContext& cx) {
                copy(static_cast<T&>(c), static_cast<const T&>(s), cx);
            };
        Add(std::move(e));
    }
    // A component whose template fields are all plain members (bool, int, float, double,
    // string), each read under its key and copied as it is:
    //   reg.RegisterPlain<UIRoot>("UIRoot", Field("manualHeight", &UIRoot::manualHeight), ...);
    template <typename T, typename... F>
    void RegisterPlain(std::string typeName, F... fields) {
        Register<T>(
            std::move(typeName), [=](T& c, const FieldReader& f) { (fields.read(c, f), ...); },
            [=](T& c, const T& s, const CopyContext&) {
                ((c.*fields.member = s.*fields.member), ...);
            });
    }
    // Replaces an earlier entry of the same name.
    void Add(Entry e);
    const Entry* Find(std::string_view typeName) const;
    bool Has(std::string_view typeName) const { return Find(typeName) != nullptr; }
    void Remove(std::string_view typeName);
    std::vector<std::string> Names() const;
    // Back to the built-in types only, as Get() first makes it (tests).
    void Reset();

private:
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace engine
