/*
 * Turns bundle names into loaded bundles. Init picks the root folder from the mode flags and
 * starts a coroutine that reads the manifest out of the main bundle; the caller's callback runs
 * once the manifest is in place. After that a request loads what the manifest lists as
 * dependencies, then the bundle itself, and files it in one table under its normalized key.
 * Requests, unloads and the sweep share that table, and a bundle not yet in it can't be loaded
 * before the manifest is there. Keys containing "fonts_" are passed over when unloading.
 */
#include "shell/assets/AssetbundleManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/Download.h"
#include "engine/io/FileUrl.h"
#include "shell/env/LuaConst.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

using engine::AssetBundle;
using engine::Log;
using engine::Ref;

namespace {

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool IsFontKey(const std::string& key) { return key.find("fonts_") != std::string::npos; }

}  // namespace

void AssetbundleManager::OnDestroy() {
    // If another instance has since taken over Ins in its Awake, that one must stay, so only the
    // current holder clears it.
    if (Ins.get() == this) Ins.reset();
}

std::string AssetbundleManager::NormalizeName(const std::string& abName) {
    std::string key = abName;
    // "UI/Main/Panel" becomes "ui_main_panel". The cast to unsigned char is needed because tolower
    // is undefined for negative values, which UTF-8 bytes can be where char is signed.
    for (char& c : key) {
        if (c == '/') c = '_';
        else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

void AssetbundleManager::Init(std::function<void()> callBack) {
    InitAssetbundlePath();
    StartCoroutine(LoadManifest(std::move(callBack)), "LoadManifest");
}

void AssetbundleManager::InitAssetbundlePath() {
    // The packaged folder wins when both flags are set. With neither set the root path stays as it
    // was, so a caller may set it beforehand.
    if (streamingAssetMode)
        assetbundleRootPath = engine::Application::streamingAssetsPath + "/" + osDir;
    else if (persistentMode)
        assetbundleRootPath = engine::Application::persistentDataPath + "/" + osDir;
}

engine::Task AssetbundleManager::LoadManifest(std::function<void()> callBack) {
    std::string base = Slashes(persistentMode ? engine::Application::persistentDataPath
                                              : engine::Application::streamingAssetsPath);
    const std::string& dir = LuaConst::osDir;
    std::string url;
    // The main bundle carries the name of its folder, hence dir twice: base "/data" and dir
    // "Android" give "/data/Android/Android".
    if (persistentMode) url = engine::io::FileUrl(base + "/" + dir + "/" + dir);
    else if (base.find("://") == std::string::npos)
        // A plain packaged-folder path (not Android's jar URL) is read as a file URL, as every
        // packaged file is off Android; the download facility reads URLs only.
        url = engine::io::FileUrl(base + "/" + dir + "/" + dir);
    else url = base + "/" + dir + "/" + dir;
    kLog.Info("main streaming path :{}", url);

    auto download = engine::Download::Get(url);
    co_await download;
    Ref<AssetBundle> bundle;
    Ref<engine::AssetBundleManifest> loaded;
    if (download->error().empty()) {
        std::string error;
        bundle = AssetBundle::LoadFromMemory(download->bytes(), url, &error);
        if (bundle) loaded = bundle->LoadAsset<engine::AssetBundleManifest>("assetbundlemanifest");
        // `error` stays empty when the bundle opened but had no manifest in it, and the bracketed
        // part is then left out.
        if (!loaded)
            manifestError = "main bundle " + url + " holds no usable manifest" +
                            (error.empty() ? "" : " (" + error + ")");
    } else {
        manifestError = "main bundle " + url + ": " + download->error();
    }
    if (!loaded) kLog.Error(manifestError);
    if (!loaded) {
        // A main bundle that arrived but is not one fails the start-up like a failed download.
        const std::string message = "Network error, please try again later";
        if (onFailure) {
            onFailure(message);
        } else {
            kLog.Error(message);
        }
        // Leaves without running callBack, and mainBundle_ and manifest keep their former values.
        co_return;
    }
    // Both fields are set before the callback, which may therefore request bundles at once.
    mainBundle_ = bundle;
    manifest = loaded;
    if (callBack) callBack();
}

// Reads the manifest without waiting, from assetbundleRootPath, so InitAssetbundlePath must have
// run. On failure the manifest already held stays in use.
void AssetbundleManager::LoadManifest() {
    std::string error;
    auto bundle = AssetBundle::LoadFromFile(assetbundleRootPath + "/" + LuaConst::osDir, &error);
    if (!bundle) return;
    auto m = bundle->LoadAsset<engine::AssetBundleManifest>("assetbundlemanifest");
    if (m) manifest = m;
    bundle->Unload(false);
}

Ref<AssetBundle> AssetbundleManager::GetAssetBundle(const std::string& abName) {
    if (abName.empty()) {
        kLog.Error("error : 没有找到对应的资源  资源为空");
        return nullptr;
    }
    std::string key;
    try {
        key = NormalizeName(abName);
        // A bundle that was unloaded elsewhere counts as not loaded: it is loaded again below and
        // replaces the old entry.
        if (IsLoadedAB(key)) return dictAbLoaded[key];
        if (!manifest) throw std::runtime_error("the bundle manifest is not loaded");
        // A manifest made in memory may hold a cycle; the guard stops the recursion there.
        if (!loading_.insert(key).second) return nullptr;
        // A dependency that can't be loaded is left out, and the bundle is still loaded with the
        // others.
        std::vector<Ref<AssetBundle>> deps;
        try {
            for (const std::string& dep : manifest->GetAllDependencies(key))
                if (auto d = GetAssetBundle(dep)) deps.push_back(d);
        } catch (...) {
            // Without this a failed key would stay marked, and each later request for it would be
            // taken for a cycle and give null.
            loading_.erase(key);
            throw;
        }
        loading_.erase(key);
        std::string path = assetbundleRootPath + "/" + key;
        // Packaged files on Android sit inside the application archive, where a file system check
        // can't find them.
        if (engine::Application::platform != engine::RuntimePlatform::Android) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec)) {
                kLog.Error("get asset bundle final path not find:>>>>>>>>>>>>>>>>>>>>>>>>>{}",
                           path);
                return nullptr;
            }
        }
        auto ab = AssetBundle::LoadFromFile(path);
        if (!ab) return nullptr;
        ab->SetDependencies(std::move(deps));
        AddAbToDict(ab, key);
        return ab;
    } catch (const std::exception& e) {
        kLog.Error("error : 没有找到对应的资源{}    {}", key, abName);
        return nullptr;
    }
}

// Takes the key as it is; callers normalize the name first.
bool AssetbundleManager::IsLoadedAB(const std::string& abName) const {
    auto it = dictAbLoaded.find(abName);
    return it != dictAbLoaded.end() && it->second && !it->second->isUnloaded();
}

void AssetbundleManager::AddAbToDict(Ref<AssetBundle> ab, const std::string& abName) {
    dictAbLoaded[abName] = std::move(ab);
}

void AssetbundleManager::UnloadAB(const std::string& abName, bool unload) {
    auto it = dictAbLoaded.find(abName);
    if (it == dictAbLoaded.end() || IsFontKey(abName)) return;
    // The handle is moved out before the erase, so the bundle is still alive for Unload.
    Ref<AssetBundle> ab = std::move(it->second);
    dictAbLoaded.erase(it);
    if (ab) ab->Unload(unload);
}

// Dependencies get false whatever `unload` says; only the named bundle gets the caller's value. No
// use counts are kept, so a dependency shared with another bundle leaves the table too.
void AssetbundleManager::UnloadAbAndDepend(const std::string& abName, bool unload) {
    if (manifest)
        for (const std::string& dep : manifest->GetAllDependencies(abName)) UnloadAB(dep, false);
    UnloadAB(abName, unload);
}

void AssetbundleManager::ClearAllAB() {
    for (auto it = dictAbLoaded.begin(); it != dictAbLoaded.end();) {
        if (IsFontKey(it->first)) {
            ++it;
            continue;
        }
        Ref<AssetBundle> ab = std::move(it->second);
        // erase gives the next entry, so the loop header doesn't advance the iterator itself.
        it = dictAbLoaded.erase(it);
        if (ab) ab->Unload(false);
    }
}
