#pragma once
// The one entry point for single assets: templates, textures, audio clips, texts, effect JSON
// and effect atlases. Each comes out of its own bundle (loaded, emptied of the one asset,
// unloaded again), or in debug mode out of the built-in resources. Effect JSON texts and atlases
// are cached by the name as requested, since the effect system asks for them again and again.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/asset/Atlas.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Texture2D.h"
#include "engine/audio/AudioClip.h"

class ResManager : public engine::Object {
public:
    const char* TypeName() const override { return "ResManager"; }
    static inline engine::Ref<ResManager> _ins;
    static ResManager* Ins();

    std::unordered_map<std::string, std::string> dictJsonMap;
    std::unordered_map<std::string, engine::Ref<engine::Atlas>> dictAtlasMap;

    engine::Ref<engine::Prefab> LoadPrefab(const std::string& path);
    engine::Ref<engine::Prefab> LoadPrefabFromAssetbundle(const std::string& abName);
    // Debug mode's template lookup without its warning: the built-in template at `path`, else
    // the bundle of that name built from the `assets.dev_dirs` folders; null with `miss` saying
    // where it looked.
    engine::Ref<engine::Prefab> FindDebugPrefab(const std::string& path, std::string* miss);
    void UnloadAssetBundle(const std::string& name, bool depend, bool unload);
    engine::Ref<engine::Texture2D> GetTexture(const std::string& path);
    engine::Ref<engine::Texture2D> GetTextureFromResources(const std::string& path);
    engine::Ref<engine::Texture2D> GetTextureFromAssetBundle(const std::string& path);
    engine::Ref<engine::Texture2D> GetTextureByDefault(const std::string& path);
    engine::Ref<engine::Texture2D> getCommonImage(const std::string& name);
    engine::Ref<engine::AudioClip> getAudioClip(const std::string& path);
    std::string LoadTxt(const std::string& path);
    // The cached text; the reference stays valid until that entry is cleared or replaced. Only
    // a text asset qualifies; a name without one gives "" and one warning per name.
    const std::string& LoadEffectJsonTxt(const std::string& json);
    engine::Ref<engine::Atlas> LoadEffectUIAtlas(const std::string& atlas);
    void ClearAllAssetBundle();
    void ClearAllCacheAsset();
    void ClearUIAtlasCache();
    void ClearJsonTxtCache();
    void ClearMemory();
    void GC();
    void LuaGC();

    // ".png" or ".jpg" anywhere in the path: the last four characters go.
    static std::string TexturePath(const std::string& path);

private:
    // Names whose effect JSON was missing and already warned about.
    std::unordered_set<std::string> jsonMissWarned_;
    // The first asset of the bundle `name` as `kind`, the bundle unloaded after (null when the
    // bundle is missing or empty).
    engine::Ref<engine::Object> TakeFirstAsset(const std::string& name, engine::AssetKind kind);
};
