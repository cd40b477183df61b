#pragma once
// Reads a ZIP archive entry by entry in stored order (libzip), without loading it whole.

#include <cstdint>
#include <string>
#include <vector>

struct zip;
struct zip_file;

namespace engine::io {

// Largest entry that any archive read (or GZIP stream) inflates, 256 MiB unless the shell sets
// it: archives declare sizes that anyone serving content can choose, so a declared size is
// checked before anything is allocated and the inflated bytes are counted while reading.
inline constexpr uint64_t kDefaultMaxEntryBytes = 256ull << 20;
void SetMaxEntryBytes(uint64_t bytes);
uint64_t MaxEntryBytes();
// "ARCHIVE: ENTRY: N bytes exceed the limit of M bytes per archive entry" (logged as an error
// by the readers, which fail that entry).
std::string EntryLimitMessage(const std::string& archive, const std::string& entry, uint64_t bytes,
                              bool declared);

class ZipReader {
public:
    struct Entry {
        std::string name;
        uint64_t size = 0;
        bool isDirectory() const { return !name.empty() && name.back() == '/'; }
    };

    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    [[nodiscard]] bool Open(const std::string& path, std::string* error = nullptr);
    // From memory; the bytes are copied.
    [[nodiscard]] bool OpenBytes(std::vector<uint8_t> bytes, std::string* error = nullptr);
    // From memory without a copy: the bytes must outlive the reader (or its next Open).
    [[nodiscard]] bool OpenView(const void* data, size_t size, std::string* error = nullptr);
    bool isOpen() const { return archive_ != nullptr; }
    int64_t EntryCount() const;

    // Moves to the next entry (the first on the first call); false at the end or on error
    // (then error() is set).
    [[nodiscard]] bool Next(Entry& entry);
    // Moves to the entry at `index` (stored order, from 0); false when there is none or it
    // cannot be opened.
    [[nodiscard]] bool Seek(int64_t index, Entry& entry);
    // Every entry's name and size from the central directory, without opening any entry.
    [[nodiscard]] bool List(std::vector<Entry>& out);
    // Opens the data of a file entry whose name and declared size are already known (no
    // metadata lookup, so nothing that touches the process's time-zone state).
    [[nodiscard]] bool OpenData(int64_t index, const Entry& known);
    [[nodiscard]] bool OpenData(int64_t index) {
        return OpenData(index, Entry{std::to_string(index), 0});
    }
    // Reads from the current entry; 0 at its end, -1 on error (a damaged entry, or one larger
    // than MaxEntryBytes(): declared so, or found so while inflating).
    [[nodiscard]] int64_t Read(void* buf, size_t size);
    // The whole of one named entry.
    [[nodiscard]] bool ReadEntry(const std::string& name, std::vector<uint8_t>& out);
    // Releases the archive. Read-only, so there is nothing to flush and nothing to report.
    void Close();
    const std::string& error() const { return error_; }

private:
    bool OpenSource(const void* data, size_t size, std::string* error);
    void CloseEntry();
    zip* archive_ = nullptr;
    zip_file* file_ = nullptr;
    int64_t index_ = -1;
    std::string archiveName_;
    std::string entryName_;
    uint64_t inflated_ = 0;
    uint64_t declared_ = 0;
    bool overLimit_ = false;  // the open entry declares more than the limit
    std::vector<uint8_t> memory_;
    std::string error_;
};

// The number of entries of an archive (folder entries included); -1 when it cannot be read.
[[nodiscard]] int64_t ZipEntryCount(const std::string& path);

}  // namespace engine::io
