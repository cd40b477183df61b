/*
 * Resolves server URLs and local paths, loads images from the persistent folder through a texture
 * cache, and downloads data files into the local cache folder. ApplySettings has to run first,
 * since the URL builders and the image unscrambling read the static values it fills. An image
 * request goes from its name to a cache key, then to the file, and the decoded texture is kept per
 * component. A download runs as a coroutine whose callback stores the file and then its version.
 */
#include "shell/resources/ResourceManager.h"

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "engine/asset/Resources.h"
#include "engine/asset/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/files/Files.h"
#include "shell/env/FileHelper.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/platform/Extension.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

namespace fs = std::filesystem;

namespace {

constexpr size_t kScrambledBytes = 20;  // bytes 1..20 of a stored image are masked
// Zero leaves bytes unchanged under XOR, but the leading byte of a scrambled image is dropped all
// the same.
uint8_t gMask = 0;

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// ".png" or ".jpg" anywhere; the common case, a name ending in one, is answered first.
bool HasImageExtension(const std::string& s) {
    return s.ends_with(".png") || s.ends_with(".jpg") || Contains(s, ".png") || Contains(s, ".jpg");
}

// A name from outside that would leave its folder (absolute, or with a ".." step).
bool Escapes(const std::string& name) { return !engine::IsSafeAssetName(name); }

// Cuts at commas, trims blanks and tabs, and skips empty items: "a, ,b " gives {"a", "b"}, and an
// empty string gives an empty list.
std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string item; std::getline(ss, item, ',');) {
        size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
    }
    return out;
}

}  // namespace

void ResourceManager::ApplySettings() {
    assetUrl = Settings::GetString("data.url");
    std::vector<std::string> servers = SplitList(Settings::GetString("data.file_servers"));
    resource_url = servers.empty() ? std::string() : servers[0];
    // With a single server listed, both URLs are that server; with none, both are empty.
    resource_url22222 = servers.size() > 1 ? servers[1] : resource_url;
    std::string mask = Settings::GetString("image.scramble_mask");
    gMask = 0;
    if (!mask.empty()) {
        // The value is a secret: messages never quote it.
        try {
            size_t used = 0;
            // Base 0 lets the prefix choose the notation, so "31", "0x1f" and "037" are the same
            // value. Comparing `used` with the length rejects trailing text such as "31x", which
            // stoul alone would accept as 31.
            unsigned long v = std::stoul(mask, &used, 0);
            if (used != mask.size() || v > 0xff) throw std::out_of_range("mask");
            gMask = static_cast<uint8_t>(v);
        } catch (const std::exception&) {
            kLog.Error("settings: image.scramble_mask must be a byte value (0-255); using 0");
        }
    }
}

uint8_t ResourceManager::ScrambleMask() { return gMask; }
void ResourceManager::SetScrambleMask(uint8_t mask) { gMask = mask; }

// With assetUrl "base" and the agent "morvel" this gives "base/morvel/". For an empty or default
// agent code the setting is returned as it is, and loadAndCacheFile appends the file name
// directly, so any separator must then come from the setting.
std::string ResourceManager::ASSET_URL_ROOT() {
    const std::string& agent = Extension::AGENT_CODE;
    if (!agent.empty() && agent != Extension::QX) return assetUrl + "/" + agent + "/";
    return assetUrl;
}

std::string ResourceManager::file_server_list() {
    return GameConfig::isLocalTest ? "server_list_test.csv" : "server_list.csv";
}

std::string ResourceManager::LocalCachePath() {
    return engine::Application::persistentDataPath + "/data/";
}

std::string ResourceManager::GetTargetFolder() {
    return GameConfig::isLocalTest ? "Android_test" : "Android";
}

std::string ResourceManager::getTemplateDataFileName() {
    return "csv_" + GetTargetFolder() + ".pakka3D";
}

std::string ResourceManager::GetPathPrefix() {
    return engine::Application::persistentDataPath + "/Android/";
}

// Only the ".png" file is looked for; when it is absent the name becomes ".jpg" without a check,
// and a missing file is reported later by LoadFile2Texture. The error_code overload keeps a
// failing file system query from throwing.
std::string ResourceManager::convertImageAssetName(const std::string& name) {
    if (HasImageExtension(name)) return name;
    std::error_code ec;
    if (fs::exists(GetPathPrefix() + name + ".png", ec)) return name + ".png";
    return name + ".jpg";
}

ResourceManager::TexturePtr ResourceManager::LoadTextureByImage(const std::string& name) {
    // Every key names its extension, so a hit on the name itself is a hit on its key: the
    // cached path neither copies the name nor looks at the disk.
    if (auto it = imgTextureCache.find(name); it != imgTextureCache.end()) return it->second;
    std::string key = convertImageAssetName(name);
    if (auto it = imgTextureCache.find(key); it != imgTextureCache.end()) return it->second;
    TexturePtr tex = LoadFile2Texture(GetPathPrefix() + key);
    // Failures are not cached, so an image that is stored later is found by the next request.
    if (tex) imgTextureCache.emplace(std::move(key), tex);
    return tex;
}

// Works on a copy, and accepts short input, unlike LoadFile2Texture: 100 bytes give 99 with the
// first 20 unmasked, while 5 bytes give 4, all unmasked.
std::vector<uint8_t> ResourceManager::decodeImage(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return {};
    std::vector<uint8_t> out(bytes.begin() + 1, bytes.end());
    size_t masked = std::min(out.size(), kScrambledBytes);
    for (size_t i = 0; i < masked; ++i) out[i] ^= gMask;
    return out;
}

ResourceManager::TexturePtr ResourceManager::LoadFile2Texture(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!engine::io::FileExists(path)) {
        Logger::LogError("Could not find file \"" + path + "\"");
        return nullptr;
    }
    if (!engine::io::ReadFile(path, bytes)) {
        Logger::LogError("Could not read file \"" + path + "\"");
        return nullptr;
    }
    Logger::Log("成功加载图片：" + path);
    std::span<const uint8_t> image(bytes);
    if (GameConfig::imageDecode) {
        // The loop below touches indexes 1 to 20, so at least 21 bytes are needed.
        if (bytes.size() <= kScrambledBytes) {
            kLog.Error("LoadFile2Texture: {} is too short for a scrambled image ({} bytes)", path,
                       bytes.size());
            return nullptr;
        }
        // Unscrambled in place: the image starts after the leading byte.
        for (size_t i = 1; i <= kScrambledBytes; ++i) bytes[i] ^= gMask;
        // Only the view moves past the leading byte; `bytes` still owns the data and has to live
        // until LoadImage is done.
        image = image.subspan(1);
    }
    // The extension test is exact: ".PNG" gets the opaque 16-bit format.
    bool png = fs::path(path).extension() == ".png";
    auto format = png ? engine::TextureFormat::RGBA4444 : engine::TextureFormat::RGB565;
    // No pixels yet: LoadImage gives the texture the image's size and its only buffer.
    TexturePtr tex = engine::MakeRef<engine::Texture2D>(0, 0, format, false);
    tex->anisoLevel = 1;
    tex->wrapMode = engine::TextureWrapMode::Clamp;
    tex->filterMode = engine::FilterMode::Bilinear;
    if (!tex->LoadImage(image)) {
        kLog.Error("LoadFile2Texture: {} is not a PNG or JPEG image", path);
        return nullptr;
    }
    return tex;
}

// Expects the full cache key: an image requested as "icon" is stored as "icon.png" or "icon.jpg",
// so erasing "icon" removes nothing.
void ResourceManager::RemoveTextureCache(const std::string& name) { imgTextureCache.erase(name); }

// With the flag, each texture is handed to the engine for destruction while its entry can still
// reach it; without it, the cache merely forgets them.
void ResourceManager::ClearAllTextureCache(bool destoryImmit) {
    if (destoryImmit)
        for (auto& [name, tex] : imgTextureCache)
            if (tex) engine::DestroyAsset(tex.get());
    imgTextureCache.clear();
}

// A missing text, a failed load and an empty text all come back as "", so a caller can tell them
// apart only by the log.
std::string ResourceManager::LoadTxt(const std::string& path) {
    try {
        // Built-in resources refuse ".." and absolute paths themselves.
        if (auto text = engine::Resources::Load<engine::TextAsset>(path)) return text->text();
    } catch (const std::exception& e) {
        kLog.Error("LoadTxt: {}", e.what());
    }
    kLog.Info("LoadTxt Error path={}", path);
    return "";
}

std::string ResourceManager::LoadTxtTable(const std::string& path, bool) { return LoadTxt(path); }

std::optional<std::string> ResourceManager::LoadDbCsvFromAssetBundle(const std::string& name) {
    if (!csvDataAbd) return std::nullopt;
    return csvDataAbd->LoadText(name);
}

// Loads nothing and returns null, so LoadTextureByAssetBundle can answer only from bundles already
// in ImageAssetMap.
ResourceManager::BundlePtr ResourceManager::LoadAssetBundle(const std::string& url) {
    kLog.Info("load asset bundle url : {}", url);
    return nullptr;
}

ResourceManager::TexturePtr ResourceManager::LoadTextureByAssetBundle(const std::string& path) {
    std::string name;
    // "a/b.png" and plain "a/b" both become "a/b.pakka3D", the form of name looked up in
    // ImageAssetMap.
    if (Contains(path, ".png") || Contains(path, ".jpg"))
        name = fs::path(path).replace_extension(".pakka3D").string();
    else name = path + ".pakka3D";
    if (auto it = ImageAssetMap.find(name); it != ImageAssetMap.end() && it->second)
        return it->second->MainTexture();
    LoadAssetBundle(GetPathPrefix() + name);
    return nullptr;
}

void ResourceManager::ClearAllImageAsset() {
    for (auto& [name, bundle] : ImageAssetMap)
        if (bundle) bundle->Unload(true);
    ImageAssetMap.clear();
}

// `path` is compared with the map key as it stands; an image name is not converted to its
// ".pakka3D" form here.
void ResourceManager::ClearImageAsset(const std::string& path) {
    auto it = ImageAssetMap.find(path);
    if (it == ImageAssetMap.end()) return;
    if (it->second) it->second->Unload(true);
    ImageAssetMap.erase(it);
}

void ResourceManager::UnLoadEffectAsset(const std::string& effectName) {
    auto it = EffectAssetMap.find(effectName);
    if (it == EffectAssetMap.end()) return;
    it->second.v1.reset();
    it->second.v2.reset();
    EffectAssetMap.erase(it);
}

// The shared EffectBasic bundle survives unless `containBasic` is set; the first parameter has no
// influence.
void ResourceManager::UnLoadAllEffectAsset(bool, bool containBasic) {
    for (auto& [name, data] : EffectAssetMap) {
        data.v1.reset();
        data.v2.reset();
    }
    if (containBasic && EffectBasic) {
        EffectBasic->Unload(true);
        EffectBasic.reset();
    }
    EffectAssetMap.clear();
}

void ResourceManager::loadAndCacheFile(const std::string& version, const std::string& fileName,
                                       std::function<void(const std::string&)> onFileCplt) {
    // The data table is a special case: its URL carries no version and it is stored under the name
    // for this build, such as "csv_Android.pakka3D". Other files, say "a.csv" of version "7", are
    // requested as "a.csv?7" and stored as "a.csv". The preference key is `fileName` in both
    // cases.
    bool table = fileName == KeyTemplateData;
    std::string url = table ? ASSET_URL_ROOT() + getTemplateDataFileName()
                            : ASSET_URL_ROOT() + fileName + "?" + version;
    std::string stored = table ? getTemplateDataFileName() : fileName;
    // Captures by value, because the callback runs after the download, when the arguments of this
    // call are gone.
    auto cb = [version, fileName, stored, onFileCplt](const std::shared_ptr<engine::Download>& d) {
        // The name comes from the data server's lists: it must stay inside the cache folder.
        if (Escapes(stored)) {
            kLog.Error("loadAndCacheFile: refusing file name {}", stored);
            return;
        }
        const std::vector<uint8_t>& bytes = d->bytes();
        // The version is recorded only once the file is written. After a failed write the old
        // version stays on record, and `onFileCplt` is not called.
        if (!FileHelper::WriteBytes(LocalCachePath() + stored, bytes)) return;
        engine::PlayerPrefs::SetString(fileName, version);
        kLog.Infof("%s 写入本地缓存,time=%f", fileName.c_str(), engine::Time::realtimeSinceStartup);
        if (onFileCplt) onFileCplt(fileName);
    };
    StartCoroutine(LoadAsset(std::move(url), std::move(cb)), "LoadAsset");
}

// The parameters are taken by value so that they live in the coroutine frame across the wait;
// references could dangle by the time the download ends. A failed download is only logged and `cb`
// is not called, so the requester hears nothing.
engine::Task ResourceManager::LoadAsset(
    std::string url, std::function<void(const std::shared_ptr<engine::Download>&)> cb) {
    kLog.Info("load url= {}", url);
    auto download = engine::Download::Get(url);
    co_await download;
    if (download->error().empty()) {
        cb(download);
    } else {
        kLog.Info(download->error());
    }
}
