#pragma once
// A content source as pack.toml describes it, and the bundles it makes: which files go into
// which bundle, under which asset names, in build order. The packer writes these bundles; debug
// runs read the same plan straight from the source folders (shell/assets/DevContent.h).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"

namespace pack {

struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BundleSpec {
    std::string name;    // "folder" mode: the bundle file name (normalised to its key)
    std::string folder;  // source folder, relative to the source root
    std::string mode =
        "folder";        // "folder": one bundle; "each": one per file; "lua": one per folder
    std::string suffix;  // appended to generated names ("lua" mode: ".pakka3d")
    std::string main;    // file (relative to `folder`) that becomes the first asset
    std::vector<std::string> deps;
    int fontSize = 20;
    bool packaged = false;  // a start-up bundle of the packaged folder, not of the OS folder
};

struct Config {
    std::string os = "Android";
    std::string version = "10000";
    std::string channel = "QX";
    std::string contentRoot;
    bool luaBytecode = false;  // store LuaJIT bytecode instead of the scripts' source
    std::vector<BundleSpec> bundles;
};

struct PlannedAsset {
    std::string name;  // in the bundle index
    std::filesystem::path file;
    engine::AssetKind kind = engine::AssetKind::Text;
    int fontSize = 0;
    std::string
        chunk;  // Lua scripts: the chunk name the script loader gives it ("@game/Hello.lua")
    bool bytecode = false;  // stored as LuaJIT bytecode
};

struct PlannedBundle {
    std::string name;
    std::vector<PlannedAsset> assets;
    std::vector<std::string> deps;
    bool packaged = false;
};

// Reads SOURCE/pack.toml. Throws PackError naming the file and what is wrong.
Config LoadConfig(const std::filesystem::path& source);
// Expands the specs into bundles in build order (every bundle after its dependencies).
// Throws PackError on a missing folder, an unsafe or duplicate name, an unknown dependency or
// a dependency cycle.
std::vector<PlannedBundle> Plan(const std::filesystem::path& source, const Config& config);
// The kind a source file becomes, by its extension.
engine::AssetKind KindOfFile(const std::string& file);

// Regular files below `dir`, relative to it and sorted; hidden entries and links are skipped.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& dir);

}  // namespace pack
