#pragma once
// What the packer lays out for the client executable, built in memory for the integration
// tests: bundles as archives, the main bundle with its manifest, one Lua bundle, a file list.

#include <string>
#include <utility>
#include <vector>

#include "engine/io/Md5.h"
#include "tests/engine/io/TestFiles.h"

namespace testsupport {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

inline std::string Zip(const Files& entries) {
    TempDir tmp;
    MakeZip(tmp.path / "b.zip", entries);
    return ReadFile(tmp.path / "b.zip");
}

// The main bundle: a manifest naming the one Lua bundle.
inline std::string MainBundle() {
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assetbundlemanifest","type":"manifest"}]})"},
         {"assetbundlemanifest", R"({"bundles":[{"name":"lua.pakka3d","deps":[]}]})"}});
}

// The Lua bundle holding the StartUp module `script`.
inline std::string LuaBundleOf(const std::string& script) {
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assets/lua/startup.lua.bytes","type":"text"}]})"},
         {"assets/lua/startup.lua.bytes", script}});
}

// fileList.txt for `files`: sizes in KiB rounded up, as the packer writes them.
inline std::string List(const Files& files) {
    std::string list;
    for (auto& [name, data] : files)
        list += name + "\t" + std::to_string((data.size() + 1023) / 1024) + "k\t" +
                engine::io::Md5Hex(data) + "\r\n";
    return list;
}

}  // namespace testsupport
