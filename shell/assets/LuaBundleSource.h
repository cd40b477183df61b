#pragma once
// Lua bundles for the script loader: a downloaded or loaded bundle seen as lua::ScriptBundle.
// Text assets are matched as bundles match them (full name or file-name part, any case).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset/AssetBundle.h"
#include "engine/lua/Loader.h"

class LuaBundleSource : public lua::ScriptBundle {
public:
    explicit LuaBundleSource(engine::Ref<engine::AssetBundle> bundle)
        : bundle_(std::move(bundle)) {}
    bool ReadText(std::string_view assetName, std::string& out) override;
    const engine::Ref<engine::AssetBundle>& bundle() const { return bundle_; }

private:
    engine::Ref<engine::AssetBundle> bundle_;
};

// Bundle bytes (as downloaded) as a script bundle; null with `error` ("<name>: <what>") when
// they are not a bundle.
std::shared_ptr<lua::ScriptBundle> LoadScriptBundle(const std::vector<uint8_t>& bytes,
                                                    std::string& error,
                                                    const std::string& name = "lua bundle");
