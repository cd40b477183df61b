#pragma once
// The content packer: a source tree and its pack.toml in, the OS folder of bundles with the
// manifest, file list and version file, the packaged folder (channel file, first-run archive,
// start-up bundles), the content server's tree and optionally an APK-like archive out. Equal
// input gives equal bytes. Every Lua script is compiled first; the output is built beside OUT
// and replaces the old one only when the whole pack succeeded.

#include <filesystem>
#include <functional>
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

struct Options {
    std::string apk;     // file name under OUT for the APK-like archive; empty: none
    int jobs = 0;        // 0: hardware threads
    bool force = false;  // replace content packed under the same version number
    std::function<void(const std::string&)> progress;  // one status line at a time
};

struct Result {
    size_t bundles = 0;
    size_t assets = 0;
    std::vector<std::string> manifestOrder;
    std::string contentUrl;  // what the client's content URL must point at: OUT/server
};

// Reads SOURCE/pack.toml. Throws PackError naming the file and what is wrong.
Config LoadConfig(const std::filesystem::path& source);
// Expands the specs into bundles in build order (every bundle after its dependencies).
// Throws PackError on a missing folder, an unsafe or duplicate name, an unknown dependency or
// a dependency cycle.
std::vector<PlannedBundle> Plan(const std::filesystem::path& source, const Config& config);
Result Pack(const std::filesystem::path& source, const std::filesystem::path& out,
            const Options& options);

// The folder below the content URL that holds the OS folder: "Res" for the default channel
// "QX", "<channel>/Res" for the others (the client's URL rule).
std::string ServerFolder(const std::string& channel);
// The settings file of the packaged folder when the scripts are stored as bytecode.
inline constexpr const char* kBytecodeSetting = "content.trust_bytecode";

// One file-list record: name TAB size-in-KiB (rounded up) TAB md5, CR LF.
std::string FileListRecord(const std::string& name, uint64_t bytes, const std::string& md5);
// The kind a source file becomes, by its extension.
engine::AssetKind KindOfFile(const std::string& file);

}  // namespace pack
