/*
 * Lets the script loader read text assets out of an engine bundle, reporting a missing or unloaded
 * bundle, or an absent asset, as false.
 */
#include "shell/assets/LuaBundleSource.h"

bool LuaBundleSource::ReadText(std::string_view assetName, std::string& out) {
    if (!bundle_ || bundle_->isUnloaded() || !bundle_->Contains(assetName)) return false;
    auto text = bundle_->LoadText(assetName);
    if (!text) return false;
    // Reached only on success, so a failed read leaves the caller's `out` as it was.
    out = std::move(*text);
    return true;
}

std::shared_ptr<lua::ScriptBundle> LoadScriptBundle(const std::vector<uint8_t>& bytes,
                                                    std::string& error, const std::string& name) {
    auto bundle = engine::AssetBundle::LoadFromMemory(bytes, name, &error);
    if (!bundle) return nullptr;
    return std::make_shared<LuaBundleSource>(std::move(bundle));
}
