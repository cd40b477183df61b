#pragma once
// Bundle manager. Stand-in: an empty manifest, reported ready on the next frame.

#include <functional>
#include <string>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/core/Component.h"

class AssetbundleManager : public engine::Component {
public:
    const char* TypeName() const override { return "AssetbundleManager"; }
    static inline engine::Ref<AssetbundleManager> Ins;
    static inline std::string osDir = "Android";
    static inline bool streamingAssetMode = true;  // bundles from the packaged folder
    static inline bool persistentMode = false;     // bundles from the persistent folder
    engine::Ref<engine::AssetBundleManifest> manifest;

    void Awake() override { Ins = this; }
    void Init(std::function<void()> callback);
};
