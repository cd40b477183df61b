/*
 * Turns parsed template JSON into typed component fields, resolves the assets and objects those
 * fields name, and keeps the table of component types. Each typed getter looks its key up through
 * one helper and gives an empty result when nothing is there, so a reader can leave its default
 * alone. Errors leave as a FieldFailure exception of two sorts: Fail for a reference that cannot
 * be resolved, BadValue for a value of the wrong type or shape. The registry is a single shared
 * table filled with a built-in type on first use; modules add theirs afterwards, and a reset drops
 * those again.
 */
#include "engine/asset/ComponentRegistry.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "engine/asset/AtlasReference.h"
#include "engine/asset/PrefabData.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// The value behind `json` must be a JSON object, as the cast is unchecked and FindMember works on
// objects only. The key is wrapped by pointer and length, so it is not copied and needs no
// terminating zero.
const rapidjson::Value* Member(const void* json, std::string_view key) {
    auto& o = *static_cast<const rapidjson::Value*>(json);
    auto it = o.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    // An explicit null counts as absent, so "text": null leaves a field just as if the key were
    // not written.
    if (it == o.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

// Gives -1 for a character that is not a hex digit, which ColorValue tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool FieldReader::Has(std::string_view key) const { return Member(json_, key) != nullptr; }

std::optional<std::string> FieldReader::String(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (!v->IsString()) BadValue("\"" + std::string(key) + "\" is not a string");
    // The length is passed on so that a string with an embedded zero character is kept whole.
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<double> FieldReader::Number(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (!v->IsNumber()) BadValue("\"" + std::string(key) + "\" is not a number");
    return v->GetDouble();
}

std::optional<int> FieldReader::Int(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    // IsInt is strict: 3.0 is refused, and so is a whole number outside the 32-bit range, rather
    // than being rounded or cut.
    if (!v->IsInt()) BadValue("\"" + std::string(key) + "\" is not an integer");
    return v->GetInt();
}

std::optional<bool> FieldReader::Bool(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (!v->IsBool()) BadValue("\"" + std::string(key) + "\" is not a boolean");
    return v->GetBool();
}

// An empty array gives an empty vector, which differs from the empty optional of an absent key.
// One bad element rejects the whole list.
std::optional<std::vector<double>> FieldReader::Numbers(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (!v->IsArray()) BadValue("\"" + std::string(key) + "\" is not an array");
    std::vector<double> out;
    for (auto& e : v->GetArray()) {
        if (!e.IsNumber())
            BadValue("\"" + std::string(key) + "\" holds a value that is not a number");
        out.push_back(e.GetDouble());
    }
    return out;
}

std::optional<std::vector<std::string>> FieldReader::Strings(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (!v->IsArray()) BadValue("\"" + std::string(key) + "\" is not an array");
    std::vector<std::string> out;
    for (auto& e : v->GetArray()) {
        if (!e.IsString())
            BadValue("\"" + std::string(key) + "\" holds a value that is not a string");
        out.emplace_back(e.GetString(), e.GetStringLength());
    }
    return out;
}

std::optional<Vector2> FieldReader::Vec2(std::string_view key) const {
    auto n = Numbers(key);
    if (!n) return std::nullopt;
    if (n->size() != 2) BadValue("\"" + std::string(key) + "\" is not [x, y]");
    return Vector2{static_cast<float>((*n)[0]), static_cast<float>((*n)[1])};
}

std::optional<Vector3> FieldReader::Vec3(std::string_view key) const {
    auto n = Numbers(key);
    if (!n) return std::nullopt;
    // Two numbers are enough: [4, 5] reads as (4, 5, 0).
    if (n->size() != 3 && n->size() != 2) BadValue("\"" + std::string(key) + "\" is not [x, y, z]");
    return Vector3{static_cast<float>((*n)[0]), static_cast<float>((*n)[1]),
                   n->size() == 3 ? static_cast<float>((*n)[2]) : 0.0f};
}

std::optional<Color> FieldReader::ColorValue(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return std::nullopt;
    if (v->IsString()) {
        std::string_view s(v->GetString(), v->GetStringLength());
        // The leading "#" is optional.
        if (!s.empty() && s[0] == '#') s.remove_prefix(1);
        if (s.size() != 6 && s.size() != 8)
            BadValue("\"" + std::string(key) + "\" is not #rrggbb or #rrggbbaa");
        // Alpha starts at 1 and stays so for six digits, since the loop then runs only three
        // times.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < s.size() / 2; ++i) {
            int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
            if (hi < 0 || lo < 0) BadValue("\"" + std::string(key) + "\" has a bad hex digit");
            // Two digits make a byte scaled to 0..1: "#ff8000" gives 255/255 = 1, (8 * 16 + 0) /
            // 255 = about 0.502, 0, and alpha 1.
            c[i] = (hi * 16 + lo) / 255.0f;
        }
        return Color{c[0], c[1], c[2], c[3]};
    }
    // The member is known to exist here, so `n` always holds a list; a value that is neither
    // string nor array has already thrown inside Numbers. Array components are taken as they
    // stand, neither divided by 255 nor clamped.
    auto n = Numbers(key);
    if (n->size() != 3 && n->size() != 4)
        BadValue("\"" + std::string(key) + "\" is not [r, g, b, a]");
    return Color{static_cast<float>((*n)[0]), static_cast<float>((*n)[1]),
                 static_cast<float>((*n)[2]), n->size() == 4 ? static_cast<float>((*n)[3]) : 1.0f};
}

// Writes the parsed value out again in compact form, so whitespace between tokens is not kept.
std::string FieldReader::Json(std::string_view key) const {
    auto* v = Member(json_, key);
    if (!v) return "";
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    v->Accept(w);
    return std::string(sb.GetString(), sb.GetSize());
}

// Null members are listed too, although Has answers false for them.
std::vector<std::string> FieldReader::Keys() const {
    std::vector<std::string> out;
    for (auto& m : static_cast<const rapidjson::Value*>(json_)->GetObject())
        out.emplace_back(m.name.GetString(), m.name.GetStringLength());
    return out;
}

namespace {
Ref<Object> FindAsset(const detail::ReadState& st, const FieldReader& f, const std::string& name,
                      AssetKind kind, std::string_view key) {
    if (!st.source) f.Fail("asset \"" + name + "\" (" + std::string(key) + ") cannot be looked up");
    Ref<engine::Object> a;
    try {
        a = st.source->Find(name, kind);
    } catch (const AssetError& e) {
        // The lookup's own error is raised again through Fail, which puts the field's key in front
        // of it.
        f.Fail(std::string(key) + ": " + e.what());
    }
    if (!a)
        f.Fail("missing " + std::string(AssetKindName(kind)) + " asset \"" + name + "\" (" +
               std::string(key) + ")");
    return a;
}

GameObject* FindObject(const detail::ReadState& st, const FieldReader& f, const std::string& path,
                       std::string_view key) {
    // Both spellings of the root are handled before the search, which takes child paths starting
    // from the root's transform.
    if (path.empty() || path == ".") return st.root;
    Transform* t = st.root->transform()->Find(path);
    if (!t) f.Fail("no object \"" + path + "\" in the template (" + std::string(key) + ")");
    return t->gameObject();
}
}  // namespace

Ref<Object> FieldReader::AssetOf(std::string_view key, AssetKind kind) const {
    auto name = String(key);
    // An empty name means no asset, the same as an absent member, and is not an error.
    if (!name || name->empty()) return nullptr;
    return FindAsset(st_, *this, *name, kind, key);
}

Ref<Object> FieldReader::AssetNamed(const std::string& name, AssetKind kind) const {
    if (name.empty()) return nullptr;
    // There is no member key here, so the name itself stands in for it in error messages.
    return FindAsset(st_, *this, name, kind, name);
}

GameObject* FieldReader::ObjectAt(std::string_view key) const {
    auto path = String(key);
    // Only an absent member gives null; a member that is present but empty gives the template
    // root.
    if (!path) return nullptr;
    return FindObject(st_, *this, *path, key);
}

GameObject* FieldReader::ObjectAtPath(const std::string& path) const {
    return FindObject(st_, *this, path, path);
}

std::string FieldReader::Where() const { return st_.templateName; }

void FieldReader::Fail(const std::string& what) const { throw detail::FieldFailure(what); }

void FieldReader::BadValue(const std::string& what) const {
    detail::FieldFailure f(what);
    // This flag is what tells a bad value from a failure raised by Fail, so it must be set before
    // the throw.
    f.ofValue = true;
    throw f;
}

GameObject* CopyContext::Map(GameObject* src) const {
    if (!src) return nullptr;
    auto it = map.find(src);
    // The cast is unchecked, so the map must pair a game object with a game object; MapComponent
    // relies on the same for components.
    return it == map.end() ? src : static_cast<GameObject*>(it->second);
}

engine::Component* CopyContext::MapComponent(engine::Component* src) const {
    if (!src) return nullptr;
    auto it = map.find(src);
    return it == map.end() ? src : static_cast<engine::Component*>(it->second);
}

ComponentRegistry& ComponentRegistry::Get() {
    // Built once, on the first call. The lambda resets a local registry, so Reset and what it
    // calls must not go through Get, which would re-enter this initialisation.
    static ComponentRegistry reg = [] {
        ComponentRegistry r;
        r.Reset();
        return r;
    }();
    return reg;
}

// Types added by modules are dropped as well and have to be registered again; entry pointers taken
// earlier from Find become invalid.
void ComponentRegistry::Reset() {
    entries_.clear();
    Register<AtlasReference>(
        "UIAtlas",
        [](AtlasReference& c, const FieldReader& f) { c.atlas = f.Asset<Atlas>("atlas"); },
        [](AtlasReference& c, const AtlasReference& src, const CopyContext&) {
            c.atlas = src.atlas;
        });
}

// The name is copied out first because `e` is moved from. Replacing assigns into the existing
// slot, so a pointer from Find stays valid but then shows the new entry.
void ComponentRegistry::Add(Entry e) {
    std::string name = e.typeName;
    entries_[name] = std::move(e);
}

// The pointer survives later additions, as the map does not move its elements on growth, but not
// Remove of that name or Reset.
const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view typeName) const {
    auto it = entries_.find(std::string(typeName));
    return it == entries_.end() ? nullptr : &it->second;
}

void ComponentRegistry::Remove(std::string_view typeName) { entries_.erase(std::string(typeName)); }

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : entries_) out.push_back(k);
    // Hash map order is unspecified, so sorting gives callers a stable list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine
