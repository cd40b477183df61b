#include "shell/assets/DevContent.h"

#include <map>
#include <set>
#include <sstream>

#include "engine/asset/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/files/Files.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/content/ContentPlan.h"
#include "shell/env/AppConst.h"
#include "shell/env/Settings.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

namespace {

std::map<std::string, engine::Ref<engine::AssetBundle>>& Built() {
    static std::map<std::string, engine::Ref<engine::AssetBundle>> built;
    return built;
}

// Each built bundle's dependencies, direct and indirect.
std::map<std::string, std::vector<engine::Ref<engine::AssetBundle>>>& Closure() {
    static std::map<std::string, std::vector<engine::Ref<engine::AssetBundle>>> closure;
    return closure;
}

struct Found {
    pack::PlannedBundle bundle;
    std::string folder;
};

// Each folder's plan by bundle name, made once per launch (Reset forgets it): a lookup must
// not walk the whole content tree again.
std::map<std::string, std::map<std::string, pack::PlannedBundle>>& Plans() {
    static std::map<std::string, std::map<std::string, pack::PlannedBundle>> plans;
    return plans;
}

// The planned bundle named `key` in the first folder that has one; a folder whose pack.toml
// is broken is logged once and skipped.
bool FindPlanned(const std::string& key, Found& found) {
    for (const std::string& dir : DevContent::Folders()) {
        auto it = Plans().find(dir);
        if (it == Plans().end()) {
            std::map<std::string, pack::PlannedBundle> byName;
            try {
                for (auto& b : pack::Plan(dir, pack::LoadConfig(dir))) byName[b.name] = b;
            } catch (const std::exception& e) {
                kLog.Error("assets.dev_dirs: {}", e.what());
            }
            it = Plans().emplace(dir, std::move(byName)).first;
        }
        if (auto b = it->second.find(key); b != it->second.end()) {
            found = {b->second, dir};
            return true;
        }
    }
    return false;
}

engine::Ref<engine::AssetBundle> Build(const std::string& key, std::set<std::string>& building,
                                       std::string* miss) {
    auto& built = Built();
    if (auto it = built.find(key); it != built.end()) return it->second;
    std::string folders;
    for (auto& f : DevContent::Folders()) folders += (folders.empty() ? "" : ":") + f;
    Found found;
    if (!FindPlanned(key, found)) {
        if (miss) *miss = "no bundle " + key + " in " + folders;
        return nullptr;
    }
    if (!building.insert(key).second) return nullptr;  // a cycle: pack.toml reports it when packed
    // Its references resolve in its dependencies, direct and indirect, as the bundle manager
    // hands them over from the manifest: a template naming another bundle's texture finds it.
    std::vector<engine::Ref<engine::AssetBundle>> deps;
    for (auto& dep : found.bundle.deps) {
        std::string depMiss;
        auto d = Build(AssetbundleManager::NormalizeName(dep), building, &depMiss);
        if (!d) {
            kLog.Warning("dev content: bundle {} depends on {}: {}", key, dep, depMiss);
            continue;
        }
        deps.push_back(d);
        for (auto& indirect : Closure()[AssetbundleManager::NormalizeName(dep)])
            deps.push_back(indirect);
    }
    std::vector<engine::BundleAsset> assets;
    std::string error;
    for (auto& a : found.bundle.assets) {
        engine::BundleAsset asset{a.name, a.kind, {}, {}, a.fontSize};
        if (!engine::io::ReadFile(a.file.string(), asset.data, &error)) {
            if (miss) *miss = "bundle " + key + ": " + error;
            return nullptr;
        }
        assets.push_back(std::move(asset));
    }
    std::vector<uint8_t> bytes;
    engine::Ref<engine::AssetBundle> bundle;
    if (engine::BundleToMemory(assets, bytes, &error))
        bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), key, &error);
    if (!bundle) {
        if (miss) *miss = "bundle " + key + " from " + found.folder + ": " + error;
        return nullptr;
    }
    bundle->SetDependencies(deps);
    Closure()[key] = std::move(deps);
    built[key] = bundle;
    return bundle;
}

}  // namespace

std::vector<std::string> DevContent::Folders() {
    std::vector<std::string> out;
    std::stringstream list(Settings::GetString("assets.dev_dirs"));
    // Empty parts are dropped: "a::b" gives a and b.
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) out.push_back(dir);
    return out;
}

bool DevContent::Enabled() { return AppConst::DebugMode && !Folders().empty(); }

engine::Ref<engine::AssetBundle> DevContent::Bundle(const std::string& name, std::string* miss) {
    std::set<std::string> building;
    return Build(AssetbundleManager::NormalizeName(name), building, miss);
}

void DevContent::Reset() {
    for (auto& [name, bundle] : Built())
        if (bundle) bundle->Unload(false);
    Built().clear();
    Closure().clear();
    // Dropping the plans as well makes the next lookup read pack.toml and the folder contents
    // again.
    Plans().clear();
}
