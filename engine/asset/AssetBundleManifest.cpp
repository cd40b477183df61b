#include "engine/asset/AssetBundleManifest.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

#include "engine/core/Json.h"

namespace engine {

AssetBundleManifest::AssetBundleManifest(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

Ref<AssetBundleManifest> AssetBundleManifest::FromJson(std::string_view json,
                                                       const std::string& source) {
    rapidjson::Document d;
    std::string why;
    if (!json::Parse(d, json, &why))
        throw AssetError(source + ": manifest is not valid JSON (" + why + ")");
    if (!d.IsObject()) throw AssetError(source + ": manifest is not a JSON object");
    const rapidjson::Value& root = d;  // const: its member iterators compare unambiguously
    auto b = root.FindMember("bundles");
    if (b == root.MemberEnd() || !b->value.IsArray())
        throw AssetError(source + ": manifest has no \"bundles\" array");
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> seen;
    for (auto& v : b->value.GetArray()) {
        if (!v.IsObject() || !v.HasMember("name") || !v["name"].IsString())
            throw AssetError(source + ": a manifest entry has no name");
        Entry e;
        e.name = v["name"].GetString();
        if (!IsSafeAssetName(e.name))
            throw AssetError(source + ": unsafe bundle name \"" + e.name + "\"");
        if (!seen.emplace(e.name, entries.size()).second)
            throw AssetError(source + ": bundle \"" + e.name + "\" listed twice");
        if (auto deps = v.FindMember("deps"); deps != v.MemberEnd()) {
            if (!deps->value.IsArray())
                throw AssetError(source + ": \"deps\" of " + e.name + " is not an array");
            for (auto& dep : deps->value.GetArray()) {
                if (!dep.IsString())
                    throw AssetError(source + ": a dependency of " + e.name + " is not a name");
                e.deps.emplace_back(dep.GetString());
            }
        }
        entries.push_back(std::move(e));
    }
    // Unknown dependencies and cycles would make the closure meaningless.
    std::vector<int> state(entries.size(), 0);  // 0 new, 1 on the path, 2 done
    std::function<void(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        for (auto& dep : entries[i].deps) {
            auto it = seen.find(dep);
            if (it == seen.end())
                throw AssetError(source + ": " + entries[i].name + " depends on unknown bundle \"" +
                                 dep + "\"");
            if (state[it->second] == 1)
                throw AssetError(source + ": dependency cycle through " + entries[i].name +
                                 " and " + dep);
            if (state[it->second] == 0) visit(it->second);
        }
        state[i] = 2;
    };
    for (size_t i = 0; i < entries.size(); ++i)
        if (state[i] == 0) visit(i);
    return MakeRef<AssetBundleManifest>(std::move(entries));
}

std::string AssetBundleManifest::ToJson() const {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("bundles");
    w.StartArray();
    for (auto& e : entries_) {
        w.StartObject();
        w.Key("name");
        w.String(e.name.c_str(), static_cast<rapidjson::SizeType>(e.name.size()));
        w.Key("deps");
        w.StartArray();
        for (auto& d : e.deps) w.String(d.c_str(), static_cast<rapidjson::SizeType>(d.size()));
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return sb.GetString();
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (auto& e : entries_) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? std::vector<std::string>{} : entries_[it->second].deps;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    auto it = index_.find(std::string(name));
    if (it == index_.end()) return {};
    std::vector<char> in(entries_.size(), 0);
    std::vector<size_t> stack{it->second};
    while (!stack.empty()) {
        size_t i = stack.back();
        stack.pop_back();
        for (auto& d : entries_[i].deps) {
            auto dj = index_.find(d);
            if (dj == index_.end() || in[dj->second]) continue;
            in[dj->second] = 1;
            stack.push_back(dj->second);
        }
    }
    in[it->second] = 0;  // a bundle is not its own dependency, even through a (rejected) cycle
    std::vector<std::string> out;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (in[i]) out.push_back(entries_[i].name);
    return out;
}

}  // namespace engine
