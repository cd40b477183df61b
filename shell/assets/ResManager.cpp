/*
 * Fetches single assets by path, with the source chosen by AppConst::DebugMode. Outside debug mode
 * a path is also a bundle name: the bundle is loaded through AssetbundleManager, its first asset
 * is taken, and the bundle is unloaded while the asset lives on. In debug mode the built-in
 * resources are asked first, then bundles that DevContent builds from loose folders. Effect JSON
 * and atlases instead search a whole bundle for a fitting asset and keep the result in a cache,
 * until one of the Clear methods empties it.
 */
#include "shell/assets/ResManager.h"

#include "engine/asset/Resources.h"
#include "engine/asset/TextAsset.h"
#include "engine/core/Log.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/DevContent.h"
#include "shell/env/AppConst.h"
#include "shell/env/Wiring.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

using engine::AssetKind;
using engine::Ref;

// Made at the first call. The pointer is borrowed: _ins holds the reference, so callers must not
// delete it.
ResManager* ResManager::Ins() {
    if (!_ins) _ins = engine::MakeRef<ResManager>();
    return _ins.get();
}

// "icons/a.png" gives "icons/a". A path with neither extension, such as "icons/a.jpeg", comes back
// unchanged.
std::string ResManager::TexturePath(const std::string& path) {
    if ((path.find(".png") != std::string::npos || path.find(".jpg") != std::string::npos) &&
        path.size() >= 4)
        return path.substr(0, path.size() - 4);
    return path;
}

// The asset is taken before the bundle goes, and the unload passes false for both flags:
// dependencies stay loaded, and the asset just taken remains in use. Only the first name counts,
// so a bundle read this way should hold its main asset first.
Ref<engine::Object> ResManager::TakeFirstAsset(const std::string& name, AssetKind kind) {
    if (!AssetbundleManager::Ins) return nullptr;
    auto ab = AssetbundleManager::Ins->GetAssetBundle(name);
    if (!ab) return nullptr;
    const auto& names = ab->GetAllAssetNames();
    Ref<engine::Object> asset;
    if (!names.empty()) asset = ab->LoadAsset(names.front(), kind);
    UnloadAssetBundle(name, false, false);
    return asset;
}

namespace {

// Debug mode: the built-in resource at `path`, else the first asset of the bundle of that name
// built from the loose content folders. A miss is one warning naming both places, or, when the
// caller asks for it, that text in `missOut` instead.
Ref<engine::Object> DebugLoad(const char* what, const std::string& path, const std::string& bundle,
                              AssetKind kind, std::string* missOut = nullptr) {
    Ref<engine::Object> found;
    try {
        found = engine::Resources::Load(path, kind);
    } catch (const std::exception& e) {
        // An exception from the built-in lookup ends the search; the loose folders are tried only
        // when that lookup quietly finds nothing.
        if (missOut) {
            *missOut = e.what();
            return nullptr;
        }
        kLog.Error("{} {}: {}", what, path, e.what());
        return nullptr;
    }
    if (found) return found;
    // Grows into one text covering both places, for example "not in <folders>, no bundle ui_main
    // in <dirs>".
    std::string where = "not in " + engine::Resources::FoldersText();
    if (DevContent::Enabled()) {
        std::string miss;
        if (auto ab = DevContent::Bundle(bundle, &miss)) {
            const auto& names = ab->GetAllAssetNames();
            if (!names.empty()) found = ab->LoadAsset(names.front(), kind);
            if (found) return found;
            // Bundle succeeded here, so it gave no reason of its own; the miss is the missing
            // kind.
            miss = "bundle " + AssetbundleManager::NormalizeName(bundle) +
                   " has no asset of that kind";
        }
        where += ", " + miss;
    } else {
        where += " (assets.dev_dirs names no content folder)";
    }
    if (missOut) *missOut = where;
    else kLog.Warning("{} {}: {}", what, path, where);
    return nullptr;
}

// The bundle `name` from the bundle manager, or in debug mode from the loose content folders.
// A miss fills `miss` when asked for, else is one warning.
Ref<engine::AssetBundle> BundleFor(const std::string& name, std::string* miss = nullptr) {
    // When a manager exists its answer is final, null included. The loose folders are used only
    // without one.
    if (AssetbundleManager::Ins) {
        auto ab = AssetbundleManager::Ins->GetAssetBundle(name);
        if (!ab && miss)
            *miss = "no bundle " + AssetbundleManager::NormalizeName(name) + " is loaded or listed";
        return ab;
    }
    // Stands as the reason when no content folder is set; otherwise the text from DevContent takes
    // its place.
    std::string why = "no bundle manager, and assets.dev_dirs names no content folder";
    Ref<engine::AssetBundle> ab;
    if (DevContent::Enabled()) {
        ab = DevContent::Bundle(name, &why);
        why = "dev content: " + why;
    }
    if (ab) return ab;
    if (miss) *miss = why;
    else if (DevContent::Enabled()) kLog.Warning(why);
    return nullptr;
}

}  // namespace

Ref<engine::Prefab> ResManager::LoadPrefab(const std::string& path) {
    if (AppConst::DebugMode)
        return engine::RefCast<engine::Prefab>(
            DebugLoad("LoadPrefab", path, path, AssetKind::Prefab));
    return LoadPrefabFromAssetbundle(path);
}

// Doesn't look at DebugMode itself, so the built-in resources are searched in any mode, while the
// loose folders still need DevContent to be enabled. `miss` is left untouched on success.
Ref<engine::Prefab> ResManager::FindDebugPrefab(const std::string& path, std::string* miss) {
    std::string why;
    auto found = engine::RefCast<engine::Prefab>(
        DebugLoad("LoadPrefab", path, path, AssetKind::Prefab, &why));
    if (!found && miss) *miss = why;
    return found;
}

// Exceptions end here as a log line and null, so callers need to test only for null.
Ref<engine::Prefab> ResManager::LoadPrefabFromAssetbundle(const std::string& abName) {
    try {
        return engine::RefCast<engine::Prefab>(TakeFirstAsset(abName, AssetKind::Prefab));
    } catch (const std::exception& e) {
        kLog.Error("LoadPrefabFromAssetbundle {}: {}", abName, e.what());
        return nullptr;
    }
}

// Does nothing in debug mode, where DevContent keeps the built bundles until its Reset. The name
// is normalized here because the manager's unload methods look up the key exactly as given.
void ResManager::UnloadAssetBundle(const std::string& name, bool depend, bool unload) {
    if (AppConst::DebugMode || !AssetbundleManager::Ins) return;
    std::string key = AssetbundleManager::NormalizeName(name);
    if (depend) AssetbundleManager::Ins->UnloadAbAndDepend(key, unload);
    else AssetbundleManager::Ins->UnloadAB(key, unload);
}

Ref<engine::Texture2D> ResManager::GetTexture(const std::string& path) {
    return AppConst::DebugMode ? GetTextureFromResources(path) : GetTextureFromAssetBundle(path);
}

Ref<engine::Texture2D> ResManager::GetTextureFromResources(const std::string& path) {
    // With content folders set, a miss in the built-in resources goes on to the loose bundles;
    // without them only the built-in resources are asked.
    if (DevContent::Enabled())
        return engine::RefCast<engine::Texture2D>(
            DebugLoad("GetTexture", TexturePath(path), TexturePath(path), AssetKind::Texture));
    try {
        return engine::Resources::Load<engine::Texture2D>(TexturePath(path));
    } catch (const std::exception& e) {
        kLog.Error("GetTextureFromResources {}: {}", path, e.what());
        return nullptr;
    }
}

// The extension goes before the name becomes a key: "Textures/a.png" ends up as the bundle
// "textures_a".
Ref<engine::Texture2D> ResManager::GetTextureFromAssetBundle(const std::string& path) {
    return engine::RefCast<engine::Texture2D>(
        TakeFirstAsset(TexturePath(path), AssetKind::Texture));
}

Ref<engine::Texture2D> ResManager::GetTextureByDefault(const std::string& path) {
    return GetTexture("Textures/" + path);
}

Ref<engine::Texture2D> ResManager::getCommonImage(const std::string& name) {
    return GetTexture("Textures/common/discrete/" + name);
}

Ref<engine::AudioClip> ResManager::getAudioClip(const std::string& path) {
    // Debug mode: a built-in resource of another kind is an error to the caller.
    if (AppConst::DebugMode && DevContent::Enabled())
        return engine::RefCast<engine::AudioClip>(
            DebugLoad("getAudioClip", path, path, AssetKind::Audio));
    // Nothing is caught on this path, so an exception from Load reaches the caller.
    if (AppConst::DebugMode) return engine::Resources::Load<engine::AudioClip>(path);
    return engine::RefCast<engine::AudioClip>(TakeFirstAsset(path, AssetKind::Audio));
}

// Looks only in the built-in resources, not in bundles. A failed load and a missing text end
// alike: one log line and an empty string.
std::string ResManager::LoadTxt(const std::string& path) {
    Ref<engine::TextAsset> text;
    try {
        text = engine::Resources::Load<engine::TextAsset>(path);
    } catch (const std::exception&) {
    }
    if (text) return text->text();
    kLog.Info("LoadTxt Error path={}", path);
    return "";
}

const std::string& ResManager::LoadEffectJsonTxt(const std::string& json) {
    // Static, because the function returns a reference and a miss needs a string that outlives the
    // call. Misses aren't cached: each call searches again, and only the warning is held back.
    static const std::string kEmpty;
    if (auto it = dictJsonMap.find(json); it != dictJsonMap.end()) return it->second;
    std::string miss;
    auto ab = BundleFor(json, &miss);
    if (ab) {
        for (const std::string& name : ab->GetAllAssetNames()) {
            // Only a text asset is effect JSON: a picture named like one is passed over.
            if (name.find("json") == std::string::npos || ab->KindOf(name) != AssetKind::Text)
                continue;
            auto text = ab->LoadAsset<engine::TextAsset>(name);
            if (!text) continue;
            // The text is copied into the map before the bundle is unloaded. References to
            // unordered_map elements survive a rehash, so adding other names doesn't disturb one
            // handed out earlier.
            const std::string& out = dictJsonMap[json] = text->text();
            UnloadAssetBundle(json, false, false);
            return out;
        }
        miss = "bundle " + AssetbundleManager::NormalizeName(json) +
               " has no text asset named like json";
    }
    // The effect system asks again and again: one line per name.
    if (jsonMissWarned_.insert(json).second)
        kLog.Warning("LoadEffectJsonTxt {}: {} (empty text)", json, miss);
    return kEmpty;
}

Ref<engine::Atlas> ResManager::LoadEffectUIAtlas(const std::string& atlas) {
    if (auto it = dictAtlasMap.find(atlas); it != dictAtlasMap.end()) return it->second;
    auto ab = BundleFor(atlas);
    if (!ab) return nullptr;
    // The first prefab that loads decides the result; later ones aren't looked at.
    for (const std::string& name : ab->GetAllAssetNames()) {
        if (name.find(".prefab") == std::string::npos) continue;
        auto prefab = ab->LoadAsset<engine::Prefab>(name);
        if (!prefab) continue;
        Ref<engine::Atlas> found;
        try {
            found = prefab->GetAtlas();
        } catch (const std::exception& e) {
            kLog.Error("LoadEffectUIAtlas {}: {}", atlas, e.what());
        }
        // A null result is stored as well, so a prefab without a usable atlas isn't opened again
        // until the atlas cache is cleared.
        dictAtlasMap[atlas] = found;
        UnloadAssetBundle(atlas, false, false);
        return found;
    }
    return nullptr;
}

void ResManager::ClearAllAssetBundle() {
    // In debug mode the two caches are kept as well; ClearAllCacheAsset empties them in any mode.
    if (AppConst::DebugMode) return;
    if (AssetbundleManager::Ins) AssetbundleManager::Ins->ClearAllAB();
    ClearAllCacheAsset();
}

void ResManager::ClearAllCacheAsset() {
    ClearUIAtlasCache();
    ClearJsonTxtCache();
}

void ResManager::ClearUIAtlasCache() {
    for (auto& [name, atlas] : dictAtlasMap) atlas.reset();
    dictAtlasMap.clear();
}

// The warned names go along with the texts, so a name still missing is reported once more after a
// clear.
void ResManager::ClearJsonTxtCache() {
    dictJsonMap.clear();
    jsonMissWarned_.clear();
}

void ResManager::ClearMemory() {
    GC();
    engine::Resources::UnloadUnusedAssets();
    LuaGC();
}

// Reference counting frees native objects as their last handle goes: nothing to collect.
void ResManager::GC() {}

void ResManager::LuaGC() {
    // The collection is a hook in Wiring; while none is set, this does nothing.
    if (const auto& gc = Wiring::Get().luaFullGc) gc();
}
