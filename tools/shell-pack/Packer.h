#pragma once
// The content packer: a source tree and its pack.toml in, the OS folder of bundles with the
// manifest, file list and version file, the packaged folder (channel file, first-run archive,
// start-up bundles), the content server's tree and optionally an APK-like archive out. Equal
// input gives equal bytes. Every Lua script is compiled first; the output is built beside OUT
// and replaces the old one only when the whole pack succeeded. What goes into which bundle is
// the content plan (shell/content/ContentPlan.h), which debug runs read too.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/content/ContentPlan.h"

namespace pack {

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

Result Pack(const std::filesystem::path& source, const std::filesystem::path& out,
            const Options& options);

// The folder below the content URL that holds the OS folder: "Res" for the default channel
// "QX", "<channel>/Res" for the others (the client's URL rule).
std::string ServerFolder(const std::string& channel);
// The settings file of the packaged folder when the scripts are stored as bytecode.
inline constexpr const char* kBytecodeSetting = "content.trust_bytecode";

// One file-list record: name TAB size-in-KiB (rounded up) TAB md5, CR LF.
std::string FileListRecord(const std::string& name, uint64_t bytes, const std::string& md5);

}  // namespace pack
