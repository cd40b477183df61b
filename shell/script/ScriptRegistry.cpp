/*
 * Registers the two bridge components with the template registry, giving each a reader and a
 * copier. The reader fills a component from a template's members and turns the entries of
 * "__bridgeValues" into references to assets, objects or components. The copier fills a component
 * from an existing one and redirects references to objects that were copied along with it.
 * LuaBaseGUI runs the same shared pair first and then handles its five flags.
 */
#include "shell/script/ScriptRegistry.h"

#include <rapidjson/document.h>

#include <optional>

#include "engine/asset/ComponentRegistry.h"
#include "engine/core/Json.h"
#include "engine/ui/UIWidget.h"
#include "shell/script/LuaBaseGUI.h"
#include "shell/script/LuaBridgeBehaviour.h"

namespace {

// The match is exact and case-sensitive. The output is written only on a hit, and the caller
// passes it uninitialised, so it may be read only after a true result.
bool AssetKindOfType(const std::string& type, engine::AssetKind& kind) {
    static const std::pair<const char*, engine::AssetKind> kinds[] = {
        {"Texture2D", engine::AssetKind::Texture}, {"Texture", engine::AssetKind::Texture},
        {"UIAtlas", engine::AssetKind::Atlas},     {"Atlas", engine::AssetKind::Atlas},
        {"Font", engine::AssetKind::Font},         {"AudioClip", engine::AssetKind::Audio},
        {"TextAsset", engine::AssetKind::Text},    {"Prefab", engine::AssetKind::Prefab},
    };
    for (auto& [name, k] : kinds)
        if (type == name) {
            kind = k;
            return true;
        }
    return false;
}

// The type decides how the string is read, and asset types are tried first: "textures/icon" with
// "Texture2D" is looked up as an asset name, while "Frame/title" with "UILabel" is a path whose
// object is then searched for that component. The code after each Fail relies on it not returning.
engine::Ref<engine::Object> ResolveValue(const engine::FieldReader& f, const std::string& type,
                                         const rapidjson::Value& v) {
    // A null still takes up its slot as an empty reference, which keeps the later values lined up
    // with their field names.
    if (v.IsNull()) return nullptr;
    if (!v.IsString())
        f.Fail("\"__bridgeValues\" holds a value that is not a path, a name or null");
    std::string ref(v.GetString(), v.GetStringLength());
    engine::AssetKind kind;
    if (AssetKindOfType(type, kind)) return f.AssetNamed(ref, kind);
    engine::GameObject* go = f.ObjectAtPath(ref);
    // An empty type name counts as "GameObject".
    if (type == "GameObject" || type.empty()) return go;
    if (type == "Transform") return go->transform();
    engine::Component* c = go->GetComponentByName(type);
    // The widget base names any widget (a label, sprite or texture), as the scripts expect.
    if (!c && type == "UIWidget") c = go->GetComponent<engine::UIWidget>();
    if (!c) f.Fail("\"__bridgeValues\": no " + type + " on \"" + ref + "\"");
    return c;
}

// Reads three parallel arrays in which index i describes one field. A missing member gives an
// empty set rather than a null pointer, because CopyBridgeFields dereferences the pointer without
// a check.
std::shared_ptr<LuaBridge::LuaBridgeValues> ReadValues(const engine::FieldReader& f) {
    std::string json = f.Json("__bridgeValues");
    if (json.empty()) return std::make_shared<LuaBridge::LuaBridgeValues>();
    rapidjson::Document d;
    if (!engine::json::Parse(d, json) || !d.IsObject())
        f.Fail("\"__bridgeValues\" is not an object");
    const rapidjson::Value& root = d;  // const: its member iterators compare unambiguously
    // A missing or null array reads as empty; any other value that is not an array fails.
    auto strings = [&](const char* key) {
        std::vector<std::string> out;
        auto it = root.FindMember(key);
        if (it == root.MemberEnd() || it->value.IsNull()) return out;
        if (!it->value.IsArray())
            f.Fail(std::string("\"__bridgeValues\".") + key + " is not an array");
        for (auto& e : it->value.GetArray()) {
            if (!e.IsString())
                f.Fail(std::string("\"__bridgeValues\".") + key +
                       " holds a value that is not a string");
            out.emplace_back(e.GetString(), e.GetStringLength());
        }
        return out;
    };
    std::vector<std::string> fields = strings("_fields");
    std::vector<std::string> types = strings("_types");
    auto values = root.FindMember("_values");
    // A missing or null "_values" counts as length 0, so it passes only if "_fields" and "_types"
    // are empty too: with three fields, 0 != 3 fails below.
    size_t n = values == root.MemberEnd() || !values->value.IsArray() ? 0 : values->value.Size();
    if (values != root.MemberEnd() && !values->value.IsArray() && !values->value.IsNull())
        f.Fail("\"__bridgeValues\"._values is not an array");
    // The loop below indexes the types and the values with one counter, so the lengths must agree.
    // With n at 0 it never touches the iterator, which may be the end one.
    if (n != fields.size() || types.size() != fields.size())
        f.Fail("\"__bridgeValues\": _fields, _values and _types differ in length");
    std::vector<engine::Ref<engine::Object>> refs;
    refs.reserve(n);
    for (size_t i = 0; i < n; ++i)
        refs.push_back(
            ResolveValue(f, types[i], values->value[static_cast<rapidjson::SizeType>(i)]));
    return std::make_shared<LuaBridge::LuaBridgeValues>(std::move(fields), std::move(refs),
                                                        std::move(types));
}

}  // namespace

// A text member that is absent leaves its field as it was; the bridge values are replaced on every
// call.
void ReadBridgeFields(LuaBridge::LuaBridgeBehaviour& c, const engine::FieldReader& f) {
    if (auto s = f.String("__luaClass")) c.luaClass_ = *s;
    if (auto s = f.String("__luaClassRoot")) c.luaClassRoot_ = *s;
    if (f.Has("__eventMaskString")) {
        // Text as the template tools write it; a plain number is taken as its decimal text.
        std::string raw = f.Json("__eventMaskString");
        // The first character of the raw JSON tells the two forms apart: "12" in quotes is read as
        // a string, a bare 12 is taken as it stands, and both give the text 12.
        c.setEventMaskText(!raw.empty() && raw.front() == '"' ? *f.String("__eventMaskString")
                                                              : raw);
    }
    if (f.Has("__jsonParam")) {
        std::string raw = f.Json("__jsonParam");
        // Free text for the scripts: a string member is taken as written, nested JSON as its text.
        c.jsonParam_ = !raw.empty() && raw.front() == '"' ? *f.String("__jsonParam") : raw;
    }
    c.bridgeValues_ = ReadValues(f);
}

// The copy gets a values object of its own instead of sharing the source's. The source's pointer
// must not be null.
void CopyBridgeFields(LuaBridge::LuaBridgeBehaviour& c, const LuaBridge::LuaBridgeBehaviour& src,
                      const engine::CopyContext& cx) {
    c.luaClass_ = src.luaClass_;
    c.luaClassRoot_ = src.luaClassRoot_;
    c.setEventMaskText(src.eventMaskText());
    c.jsonParam_ = src.jsonParam_;
    const LuaBridge::LuaBridgeValues& v = *src.bridgeValues_;
    std::vector<engine::Ref<engine::Object>> values;
    for (const auto& o : v.Values()) {
        engine::Object* p = o.get();
        auto it = cx.map.find(p);
        // The map leads from an original to its copy, so a reference to a button inside the copied
        // tree ends up on the new button. Whatever the map does not hold keeps its original
        // target.
        values.push_back(it == cx.map.end() ? p : it->second);
    }
    c.bridgeValues_ =
        std::make_shared<LuaBridge::LuaBridgeValues>(v.Fields(), std::move(values), v.Types());
}

void RegisterScriptComponents(engine::ComponentRegistry& registry) {
    registry.Register<LuaBridge::LuaBridgeBehaviour>(
        "LuaBridgeBehaviour",
        [](LuaBridge::LuaBridgeBehaviour& c, const engine::FieldReader& f) {
            ReadBridgeFields(c, f);
        },
        [](LuaBridge::LuaBridgeBehaviour& c, const LuaBridge::LuaBridgeBehaviour& s,
           const engine::CopyContext& cx) { CopyBridgeFields(c, s, cx); });
    registry.Register<LuaBaseGUI>(
        "LuaBaseGUI",
        [](LuaBaseGUI& c, const engine::FieldReader& f) {
            ReadBridgeFields(c, f);
            // A flag the template leaves out keeps the value the component already has.
            if (auto b = f.Bool("onAwake")) c.onAwake = *b;
            if (auto b = f.Bool("onStart")) c.onStart = *b;
            if (auto b = f.Bool("onEnable")) c.onEnable = *b;
            if (auto b = f.Bool("onDisable")) c.onDisable = *b;
            if (auto b = f.Bool("onDestroy")) c.onDestroy = *b;
        },
        [](LuaBaseGUI& c, const LuaBaseGUI& s, const engine::CopyContext& cx) {
            CopyBridgeFields(c, s, cx);
            // Each flag read above has to be copied here as well, or a copied panel would fall
            // back to its default.
            c.onAwake = s.onAwake;
            c.onStart = s.onStart;
            c.onEnable = s.onEnable;
            c.onDisable = s.onDisable;
            c.onDestroy = s.onDestroy;
        });
}
