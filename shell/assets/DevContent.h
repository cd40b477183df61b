#pragma once
// Debug-mode content straight from the source folders that shell-pack packs (the
// `assets.dev_dirs` setting): a bundle asked for by name is built in memory from its loose files
// by the same pack.toml rules, so an edited template, atlas or sound is seen at the next launch
// without packing.

#include <string>
#include <vector>

#include "engine/asset/AssetBundle.h"

class DevContent {
public:
    // Debug mode with at least one folder in `assets.dev_dirs`.
    static bool Enabled();
    static std::vector<std::string> Folders();
    // The bundle `name` (any spelling of its key) with its dependencies loaded before it, or null
    // with `miss` saying what was looked for and where. Built once per launch.
    static engine::Ref<engine::AssetBundle> Bundle(const std::string& name,
                                                   std::string* miss = nullptr);
    // Forgets every bundle built so far (a restart of the scripts sees edits at once).
    static void Reset();
};
