#pragma once
// Writes bundles and plain ZIP archives deterministically: entries in the order given, one fixed
// time stamp, fixed attributes, so equal input gives equal bytes (and equal MD5s).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

struct ZipItem {
    std::string name;           // entry name; must pass IsSafeAssetName (folders end in "/")
    std::vector<uint8_t> data;  // used when sourceFile is empty
    std::string sourceFile;     // read from this file when the archive is written
    bool compress = true;       // deflate, else store
    // Borrowed bytes (used when set): must outlive the write.
    const uint8_t* viewData = nullptr;
    size_t viewSize = 0;
};

// False with `error` ("<path>: <what>") on an unsafe name or an I/O failure; no partial file
// is left behind.
[[nodiscard]] bool WriteZip(const std::string& path, const std::vector<ZipItem>& items,
                            std::string* error = nullptr);
// The same archive in memory (no temporary files: the packer writes thousands).
bool ZipToMemory(const std::vector<ZipItem>& items, std::vector<uint8_t>& out,
                 std::string* error = nullptr);

struct BundleAsset {
    std::string name;  // asset name as listed in the index (lower case by convention)
    AssetKind kind = AssetKind::Text;
    std::vector<uint8_t> data;
    std::string sourceFile;  // instead of data
    int fontSize = 0;        // fonts: written as "size"
};

// The index "__bundle.json" first, then each asset under its name. Already-compressed kinds
// (PNG/JPEG textures, OGG audio) are stored, the rest deflated.
[[nodiscard]] bool WriteBundle(const std::string& path, const std::vector<BundleAsset>& assets,
                               std::string* error = nullptr);
bool BundleToMemory(const std::vector<BundleAsset>& assets, std::vector<uint8_t>& out,
                    std::string* error = nullptr);
std::string BundleIndexJson(const std::vector<BundleAsset>& assets);

}  // namespace engine
