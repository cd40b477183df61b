#pragma once
// Writes bundles and plain ZIP archives deterministically: entries in the order given, one fixed
// time stamp, fixed attributes, so equal input gives equal bytes (and equal MD5s).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

// An entry compressed ahead, fed piece by piece, to the same bytes WriteZip gives the whole of it
// (raw deflate, best compression, the largest memory level: how the pieces split does not change
// the output): for an entry whose contents come together while other work runs.
class ZipDeflater {
public:
    ZipDeflater();
    ~ZipDeflater();
    ZipDeflater(const ZipDeflater&) = delete;
    ZipDeflater& operator=(const ZipDeflater&) = delete;

    // False once the compressor failed (then the archive that uses it fails too).
    bool Add(const void* data, size_t size);
    bool Finish();
    bool ok() const { return ok_ && finished_; }
    uint32_t crc() const { return crc_; }
    uint64_t size() const { return size_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    bool Run(const void* data, size_t size, int flush);
    struct Stream;
    Stream* stream_;
    bool ok_ = true, finished_ = false;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
    std::vector<uint8_t> bytes_;
};

struct ZipItem {
    std::string name;           // entry name; must pass IsSafeAssetName (folders end in "/")
    std::vector<uint8_t> data;  // used when sourceFile is empty
    std::string sourceFile;     // read from this file when the archive is written
    bool compress = true;       // deflate, else store
    // Borrowed bytes (used when set): must outlive the write.
    const uint8_t* viewData = nullptr;
    size_t viewSize = 0;
    // The entry compressed ahead and finished (used when set, with `compress`): must outlive
    // the write.
    const ZipDeflater* deflated = nullptr;
    // Bytes still being made when the archive starts (used when set): called on the writing
    // thread when the archive reaches the entry, it waits for them and sets the fields above of
    // `ready` (a copy of the name and `compress`), or gives false to fail the archive.
    std::function<bool(ZipItem& ready)> await;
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
