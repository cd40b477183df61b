#pragma once
// Remote resource settings, the data-table bundle name, image textures read from the persistent
// folder (optionally scrambled), built-in texts, and the operations the scripts still call that
// no longer do anything useful (kept so their results stay what the scripts expect).

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"  // before Texture2D.h, which uses Color32
#include "engine/io/Download.h"
#include "engine/task/Task.h"

// Sixteen untyped slots.
struct SimpleData {
    std::any v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16;
};

class ResourceManager : public engine::Component {
public:
    using TexturePtr = engine::Ref<engine::Texture2D>;
    using BundlePtr = engine::Ref<engine::AssetBundle>;

    const char* TypeName() const override { return "ResourceManager"; }
    static inline engine::Ref<ResourceManager> Instance;

    // Settings "data.url" and "data.file_servers" (first and second entry); see ApplySettings.
    static inline std::string assetUrl;
    static inline std::string resource_url;
    static inline std::string resource_url22222;
    static inline const std::string file_asset_config = "client_config.csv";
    static inline const std::string KeyTemplateData = "csvdata.pakka3D";
    static inline const std::string notice_txt = "notice.txt";
    static inline const std::string key_local_zip_code = "local_zip_code";
    static inline int yun_zip_code = 20;

    bool isReady = false;
    std::unordered_map<std::string, TexturePtr> imgTextureCache;
    BundlePtr csvDataAbd;
    std::map<std::string, BundlePtr> ImageAssetMap;
    std::map<std::string, SimpleData> EffectAssetMap;
    BundlePtr EffectBasic;

    // Reads the server roots and the scramble mask from the settings (boot, before scripts).
    static void ApplySettings();
    // The scramble mask of stored images (setting "image.scramble_mask", a secret).
    static uint8_t ScrambleMask();
    static void SetScrambleMask(uint8_t mask);

    static std::string ASSET_URL_ROOT();
    static std::string file_server_list();
    static std::string LocalCachePath();
    static std::string GetTargetFolder();
    static std::string getTemplateDataFileName();
    static std::string GetPathPrefix();
    static std::string convertImageAssetName(const std::string& name);

    TexturePtr LoadTextureByImage(const std::string& name);
    // Null, with one error line, when the file is missing, too short or not an image.
    TexturePtr LoadFile2Texture(const std::string& path);
    static std::vector<uint8_t> decodeImage(const std::vector<uint8_t>& bytes);
    void RemoveTextureCache(const std::string& name);
    void ClearAllTextureCache(bool destoryImmit);

    static std::string LoadTxt(const std::string& path);
    static std::string LoadTxtTable(const std::string& path, bool useAssetBundle);
    static std::string GetOSName() { return "Android"; }
    static bool isIOS() { return false; }
    static bool isAndroid() { return true; }
    static bool isAndroidPhone() { return true; }

    void updateInitAsset() {}
    void initDB() {}
    void handleAssetBasicZip() {}
    std::optional<std::string> LoadDbCsvFromAssetBundle(const std::string& name);
    BundlePtr LoadAssetBundle(const std::string& url);
    TexturePtr LoadTextureByAssetBundle(const std::string& path);
    void ClearAllImageAsset();
    void ClearImageAsset(const std::string& path);
    engine::Ref<engine::Object> LoadEffectAsset(const std::string& effectName) { return nullptr; }
    void UnLoadEffectAsset(const std::string& effectName);
    void UnLoadAllEffectAsset(bool destoryImmit, bool containBasic);

    // Downloads `fileName` of `version` from the data server into the local cache folder and
    // remembers the version under the key `fileName`; then calls `onFileCplt(fileName)`.
    void loadAndCacheFile(const std::string& version, const std::string& fileName,
                          std::function<void(const std::string&)> onFileCplt);
    engine::Task LoadAsset(std::string url,
                           std::function<void(const std::shared_ptr<engine::Download>&)> cb);
};
