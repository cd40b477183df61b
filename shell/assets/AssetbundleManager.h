#pragma once
// Loads the bundle manifest, loads bundles by name together with everything they depend on,
// keeps each loaded bundle once under its name key, and unloads on request. Font bundles stay.

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/AssetBundleManifest.h"
#include "engine/core/Component.h"
#include "engine/task/Task.h"

class AssetbundleManager : public engine::Component {
public:
    const char* TypeName() const override { return "AssetbundleManager"; }
    static inline engine::Ref<AssetbundleManager> Ins;
    static inline std::string osDir = "Android";
    static inline bool streamingAssetMode = true;  // bundles from the packaged folder
    static inline bool persistentMode = false;     // bundles from the persistent folder

    engine::Ref<engine::AssetBundleManifest> manifest;
    std::string assetbundleRootPath;
    std::map<std::string, engine::Ref<engine::AssetBundle>> dictAbLoaded;
    // A failure that stops the start-up, with the text for the player: the boot shows it in
    // the update's tip dialog. Unset, the text is logged as an error.
    std::function<void(const std::string& message)> onFailure;
    // Why the manifest could not be loaded (for the log and the start's trial); empty until
    // a load failed.
    std::string manifestError;

    void Awake() override { Ins = this; }
    void OnDestroy() override;

    void Init(std::function<void()> callBack);
    void InitAssetbundlePath();
    engine::Task LoadManifest(std::function<void()> callBack);
    void LoadManifest();

    engine::Ref<engine::AssetBundle> GetAssetBundle(const std::string& abName);
    bool IsLoadedAB(const std::string& abName) const;
    void AddAbToDict(engine::Ref<engine::AssetBundle> ab, const std::string& abName);
    void UnloadAB(const std::string& abName, bool unload);
    void UnloadAbAndDepend(const std::string& abName, bool unload);
    void ClearAllAB();

    // Bundle path in lower case with every "/" replaced by "_": the table key and file name.
    static std::string NormalizeName(const std::string& abName);
    // The main bundle the manifest came from; kept for the life of the process.
    const engine::Ref<engine::AssetBundle>& mainBundle() const { return mainBundle_; }

private:
    engine::Ref<engine::AssetBundle> mainBundle_;
    std::set<std::string> loading_;  // keys whose dependencies are being loaded
};
