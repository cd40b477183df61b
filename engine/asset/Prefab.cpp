/*
 * Turns template JSON into a tree of PrefabNode once, so that copies can be made without parsing
 * again. FromJson parses the document, then ParseNode walks it recursively, checking structure,
 * filling in nodes and counting them. Component fields are not interpreted here: each component
 * keeps a pointer to its JSON value, so the document must live, unchanged, as long as the nodes.
 * Structural errors throw AssetError with the template name and object path.
 */
#include "engine/asset/Prefab.h"

#include "engine/asset/Atlas.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/PrefabData.h"
#include "engine/core/Json.h"

namespace engine {

namespace {

using detail::PrefabNode;

// A missing key is a success that leaves `out` alone, so the node's default stays, such as a scale
// of 1, 1, 1. Two numbers are accepted with z as 0: a position of [4, 5] becomes (4, 5, 0). False
// means the value is present but malformed, and `out` is then untouched.
bool ReadVec3(const rapidjson::Value& o, const char* key, Vector3& out) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd()) return true;
    auto& a = it->value;
    if (!a.IsArray() || a.Size() < 2 || a.Size() > 3) return false;
    float v[3] = {0, 0, 0};
    for (unsigned i = 0; i < a.Size(); ++i) {
        if (!a[i].IsNumber()) return false;
        v[i] = a[i].GetFloat();
    }
    out = {v[0], v[1], v[2]};
    return true;
}

// `where` is the object's path for messages, empty at the root. `count` is shared by the whole
// recursion and ends as the number of objects, root included.
void ParseNode(const rapidjson::Value& v, PrefabNode& node, const std::string& where,
               const std::string& name, size_t& count, int depth) {
    auto fail = [&](const std::string& what) {
        throw AssetError(name + ": " + (where.empty() ? std::string("root") : where) + ": " + what);
    };
    // The root has depth 0, so 256 levels below it are accepted and the next one throws. This
    // bounds the recursion here and in BuildObjects, which follows the same tree.
    if (depth > 256) fail("objects nested too deeply");
    if (!v.IsObject()) fail("an object must be a JSON object");
    ++count;
    if (auto it = v.FindMember("name"); it != v.MemberEnd()) {
        if (!it->value.IsString()) fail("\"name\" is not a string");
        node.name = it->value.GetString();
    }
    if (auto it = v.FindMember("active"); it != v.MemberEnd()) {
        if (!it->value.IsBool()) fail("\"active\" is not a boolean");
        node.active = it->value.GetBool();
    }
    if (auto it = v.FindMember("layer"); it != v.MemberEnd()) {
        // IsInt also refuses fractions and numbers that do not fit an int.
        if (!it->value.IsInt()) fail("\"layer\" is not an integer");
        node.layer = it->value.GetInt();
    }
    // Unlike the members above, a tag of the wrong type is ignored and the default stays.
    if (auto it = v.FindMember("tag"); it != v.MemberEnd() && it->value.IsString())
        node.tag = it->value.GetString();
    if (auto it = v.FindMember("transform"); it != v.MemberEnd()) {
        auto& t = it->value;
        if (!t.IsObject()) fail("\"transform\" is not an object");
        if (!ReadVec3(t, "position", node.position)) fail("bad \"position\"");
        if (!ReadVec3(t, "scale", node.scale)) fail("bad \"scale\"");
        if (auto r = t.FindMember("rotation"); r != t.MemberEnd()) {
            auto& a = r->value;
            // Four numbers are taken as quaternion components as they stand. Anything else must
            // pass as Euler angles: [0, 90, 0] goes through Quaternion::Euler, while four entries
            // with a string among them fail in ReadVec3 because of their length.
            if (a.IsArray() && a.Size() == 4 && a[0].IsNumber() && a[1].IsNumber() &&
                a[2].IsNumber() && a[3].IsNumber()) {
                node.rotation = {a[0].GetFloat(), a[1].GetFloat(), a[2].GetFloat(),
                                 a[3].GetFloat()};
            } else {
                Vector3 e{};
                if (!ReadVec3(t, "rotation", e)) fail("bad \"rotation\"");
                node.rotation = Quaternion::Euler(e);
            }
        }
    }
    if (auto it = v.FindMember("components"); it != v.MemberEnd()) {
        if (!it->value.IsArray()) fail("\"components\" is not an array");
        for (auto& c : it->value.GetArray()) {
            // The member is tested before it is indexed, because rapidjson's operator[] asserts on
            // a missing name.
            if (!c.IsObject() || !c.HasMember("type") || !c["type"].IsString())
                fail("a component has no \"type\"");
            PrefabNode::Comp comp;
            comp.type = c["type"].GetString();
            if (auto e = c.FindMember("enabled"); e != c.MemberEnd() && e->value.IsBool())
                comp.enabled = e->value.GetBool();
            // Points at the array element inside the document, not at a copy, so `c` has to be a
            // reference.
            comp.json = &c;
            node.components.push_back(std::move(comp));
        }
    }
    if (auto it = v.FindMember("children"); it != v.MemberEnd()) {
        if (!it->value.IsArray()) fail("\"children\" is not an array");
        for (auto& c : it->value.GetArray()) {
            PrefabNode child;
            // The name is read ahead of ParseNode only to build the path for messages; a nameless
            // child of "Panel" shows as "Panel/?".
            std::string childName = c.IsObject() && c.HasMember("name") && c["name"].IsString()
                                        ? c["name"].GetString()
                                        : "?";
            ParseNode(c, child, where.empty() ? childName : where + "/" + childName, name, count,
                      depth + 1);
            node.children.push_back(std::move(child));
        }
    }
}

}  // namespace

Prefab::Prefab(std::string name, std::unique_ptr<detail::PrefabData> data,
               std::shared_ptr<detail::AssetSource> source)
    : Object(std::move(name)), data_(std::move(data)), source_(std::move(source)) {}

// Defined here because PrefabData is only declared in the header, and unique_ptr needs the
// complete type to delete it.
Prefab::~Prefab() = default;

Ref<Prefab> Prefab::FromJson(std::string name, std::string_view json,
                             std::shared_ptr<detail::AssetSource> source) {
    // Held by pointer from the start, so handing it to the Prefab moves no document or node and
    // the component pointers stay valid.
    auto data = std::make_unique<detail::PrefabData>();
    std::string why;
    if (!json::Parse(data->doc, json, &why))
        throw AssetError(name + ": template is not valid JSON (" + why + ")");
    ParseNode(data->doc, data->root, "", name, data->count, 0);
    // An unnamed root takes the file part of the asset name up to its first dot: "main.ui.prefab"
    // gives "main".
    if (data->root.name.empty()) {
        std::string_view file = detail::FileNamePart(name);
        data->root.name = std::string(file.substr(0, file.find('.')));
    }
    return Ref<Prefab>(new Prefab(std::move(name), std::move(data), std::move(source)));
}

const std::string& Prefab::rootName() const { return data_->root.name; }

std::vector<std::string> Prefab::RootComponentTypes() const {
    std::vector<std::string> out;
    for (auto& c : data_->root.components) out.push_back(c.type);
    return out;
}

size_t Prefab::objectCount() const { return data_->count; }

// Answers from the parsed JSON without making any object. The first "UIAtlas" on the root decides:
// without a string "atlas" member the result is null, but a named atlas that cannot be found
// throws.
Ref<Atlas> Prefab::GetAtlas() const {
    for (auto& c : data_->root.components) {
        if (c.type != "UIAtlas") continue;
        auto it = c.json->FindMember("atlas");
        if (it == c.json->MemberEnd() || !it->value.IsString()) return nullptr;
        if (!source_)
            throw AssetError(name() + ": atlas \"" + it->value.GetString() +
                             "\" cannot be looked up");
        auto atlas = RefCast<Atlas>(source_->Find(it->value.GetString(), AssetKind::Atlas));
        if (!atlas)
            throw AssetError(name() + ": atlas \"" + std::string(it->value.GetString()) +
                             "\" not found");
        return atlas;
    }
    return nullptr;
}

}  // namespace engine
