// ResourceManager for the scripts: a component (no "New"), reached as ResourceManager.Instance.

#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/resources/ResourceManager.h"

namespace bind {
// Registers ResourceManager on the given Lua state, so that scripts can load tables, textures,
// effects and asset bundles through the one component instance. A script first reads
// ResourceManager.Instance and then calls methods on it. Static C++ helpers are wrapped to look
// like instance methods, so both kinds are called in the same way.
void BindResources(lua_State* L) {
    using R = ResourceManager;
    // Lambdas with an unnamed R& parameter wrap static functions: the object is accepted for the
    // method call and then ignored. Variables given just a getter lambda, such as assetUrl and
    // resource_url, are evaluated at each read, so a script sees later changes made in C++ but has
    // no setter here. Instance is bound by address, so a read gives the pointer's current value,
    // which can be null while no manager exists. LocalCachePath looks like a property of the
    // object but comes from a static call.
    lua::Class<R, engine::Component>(L, "ResourceManager")
        .method("getTemplateDataFileName", [](R&) { return R::getTemplateDataFileName(); })
        .method("updateInitAsset", &R::updateInitAsset)
        .method("initDB", &R::initDB)
        .method("LoadTxtTable",
                [](R&, const std::string& p, bool b) { return R::LoadTxtTable(p, b); })
        .method("LoadTxt", [](R&, const std::string& p) { return R::LoadTxt(p); })
        .method("LoadDbCsvFromAssetBundle", &R::LoadDbCsvFromAssetBundle)
        .method("LoadTextureByImage", &R::LoadTextureByImage)
        .method("convertImageAssetName",
                [](R&, const std::string& n) { return R::convertImageAssetName(n); })
        .method("RemoveTextureCache", &R::RemoveTextureCache)
        .method("ClearAllTextureCache", &R::ClearAllTextureCache)
        .method("LoadFile2Texture", &R::LoadFile2Texture)
        .method("LoadTextureByAssetBundle", &R::LoadTextureByAssetBundle)
        .method("ClearAllImageAsset", &R::ClearAllImageAsset)
        .method("ClearImageAsset", &R::ClearImageAsset)
        .method("LoadEffectAsset", &R::LoadEffectAsset)
        .method("UnLoadEffectAsset", &R::UnLoadEffectAsset)
        .method("UnLoadAllEffectAsset", &R::UnLoadAllEffectAsset)
        .method("GetPathPrefix", [](R&) { return R::GetPathPrefix(); })
        .method("LoadAssetBundle", &R::LoadAssetBundle)
        .method("GetTargetFolder", [](R&) { return R::GetTargetFolder(); })
        .method("GetOSName", [](R&) { return R::GetOSName(); })
        .method("isIOS", [](R&) { return R::isIOS(); })
        .method("isAndroid", [](R&) { return R::isAndroid(); })
        .method("isAndroidPhone", [](R&) { return R::isAndroidPhone(); })
        .method("handleAssetBasicZip", &R::handleAssetBasicZip)
        .staticVar("assetUrl", [] { return R::assetUrl; })
        .staticReadonly("file_asset_config", &R::file_asset_config)
        .staticReadonly("KeyTemplateData", &R::KeyTemplateData)
        .staticReadonly("notice_txt", &R::notice_txt)
        .staticVar("resource_url", [] { return R::resource_url; })
        .staticVar("resource_url22222", [] { return R::resource_url22222; })
        .staticReadonly("key_local_zip_code", &R::key_local_zip_code)
        .staticVar("yun_zip_code", &R::yun_zip_code)
        .staticVar("Instance", &R::Instance)
        .staticVar("ASSET_URL_ROOT", [] { return R::ASSET_URL_ROOT(); })
        .staticVar("file_server_list", [] { return R::file_server_list(); })
        .var("isReady", &R::isReady)
        .var("LocalCachePath", [](const R&) { return R::LocalCachePath(); });
}
}  // namespace bind
