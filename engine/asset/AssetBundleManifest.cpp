/*
 * Turns manifest JSON into a list of bundles with their dependencies, and back, and answers which
 * other bundles one needs. FromJson reads and checks entries one at a time, then CheckGraph checks
 * them together as a graph before the object is made; the constructor itself checks nothing.
 * Queries go from a name through index_ to a position in entries_, so the two must stay in step.
 * The listed order carries through to the results.
 */
#include "engine/asset/AssetBundleManifest.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "engine/core/Json.h"

namespace engine {

namespace {

// Every dependency names a listed bundle, there is no cycle, and no chain of dependencies is
// deeper than the JSON nesting limit (bundle loading follows the chain). Depth-first with an
// explicit stack of (bundle, next dependency to look at).
void CheckGraph(const std::vector<AssetBundleManifest::Entry>& entries,
                const std::unordered_map<std::string, size_t>& index, const std::string& source) {
    // kNew is not reached yet, kOnPath is on the current path from the root, kDone has everything
    // below it checked. Meeting kOnPath again means a cycle; meeting kDone is just a shared
    // dependency.
    enum : char { kNew, kOnPath, kDone };
    std::vector<char> state(entries.size(), kNew);
    std::vector<int> depth(entries.size(), 0);  // longest chain below a finished bundle
    const int maxDepth = json::MaxDepth();
    std::vector<std::pair<size_t, size_t>> path;
    for (size_t root = 0; root < entries.size(); ++root) {
        if (state[root] != kNew) continue;
        state[root] = kOnPath;
        path.push_back({root, 0});
        while (!path.empty()) {
            // These references point into path, so a push_back may leave them dangling; the loop
            // uses neither after pushing and takes them afresh on the next round.
            auto& [i, next] = path.back();
            const std::vector<std::string>& deps = entries[i].deps;
            if (next == deps.size()) {
                state[i] = kDone;
                int d = 0;
                // Every dependency has been looked up and finished by now, so at() finds it and
                // its depth is final. With a needing b and b needing c, c gets 0, b gets 1 and a
                // gets 2.
                for (const std::string& dep : deps) d = std::max(d, depth[index.at(dep)] + 1);
                if (d > maxDepth)
                    throw AssetError(source + ": dependencies of " + entries[i].name +
                                     " nested deeper than " + std::to_string(maxDepth) + " levels");
                depth[i] = d;
                path.pop_back();
                continue;
            }
            // next is advanced in place before any descent, so when this bundle is on top again it
            // goes on with the following dependency.
            const std::string& dep = deps[next++];
            auto it = index.find(dep);
            if (it == index.end())
                throw AssetError(source + ": " + entries[i].name + " depends on unknown bundle \"" +
                                 dep + "\"");
            // A bundle that lists itself is caught here too, since it is already kOnPath.
            if (state[it->second] == kOnPath)
                throw AssetError(source + ": dependency cycle through " + entries[i].name +
                                 " and " + dep);
            if (state[it->second] == kNew) {
                state[it->second] = kOnPath;
                path.push_back({it->second, 0});
            }
        }
    }
}

}  // namespace

AssetBundleManifest::AssetBundleManifest(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
    // emplace keeps the first position when a name occurs twice; entries from FromJson have no
    // repeats, as it rejects them.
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
        // seen records the position the entry is about to take in entries, so it can serve
        // CheckGraph as the name index. A failed insertion means the name came earlier.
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
    // Unknown dependencies and cycles would make the closure meaningless. The walk keeps its
    // own stack: a chain of any length is checked without recursing.
    CheckGraph(entries, seen, source);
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
    // Marks bundles by position, which drops repeats. For main needing ui and lua, both needing
    // common, common is marked once and visited once.
    std::vector<char> in(entries_.size(), 0);
    std::vector<size_t> stack{it->second};
    while (!stack.empty()) {
        size_t i = stack.back();
        stack.pop_back();
        for (auto& d : entries_[i].deps) {
            auto dj = index_.find(d);
            // Entries passed straight to the constructor may name unlisted bundles; those are
            // skipped here.
            if (dj == index_.end() || in[dj->second]) continue;
            in[dj->second] = 1;
            stack.push_back(dj->second);
        }
    }
    in[it->second] = 0;  // a bundle is not its own dependency, even through a (rejected) cycle
    std::vector<std::string> out;
    // Scanning by position gives list order whatever order the walk took. Dependencies come before
    // their users only if the manifest lists them so; FromJson does not check that.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (in[i]) out.push_back(entries_[i].name);
    return out;
}

}  // namespace engine
