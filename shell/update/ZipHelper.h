#pragma once
// Writes the entries of the packaged archive under the persistent folder.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/ZipReader.h"

class ZipHelper {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // Writes the reader's current entry `zip` under `dirPath`: a folder entry creates the
    // folder, a file entry replaces the file in place (creating missing parent folders; a
    // failed entry leaves no file). The first run extracts into a fresh folder, which is what
    // makes the extraction as a whole atomic.
    // An entry name that is absolute or climbs out with ".." is refused. Throws Error.
    static void UnzipFile(const engine::io::ZipReader::Entry& zip,
                          engine::io::ZipReader& zipInStream, const std::string& dirPath);
    static bool IsDirectory(const std::string& path) { return !path.empty() && path.back() == '/'; }
    // Bytes copied per read.
    static constexpr size_t kChunk = 1 << 16;
};

// Extracts an archive's entries on worker threads, each with its own reader, while the
// caller consumes them strictly in stored order (counting, progress, frame yields).
// With a `folder`, only that folder's entries (the folder's own included) are extracted; the
// others are skipped and counted. An archive that names one path twice is refused: which of
// the two would win is nothing anyone chose.
class ZipExtractJob {
public:
    ZipExtractJob(std::string path, std::string dirPath, int threads, std::string folder = "");
    ~ZipExtractJob();
    ZipExtractJob(const ZipExtractJob&) = delete;
    ZipExtractJob& operator=(const ZipExtractJob&) = delete;

    // Opens the readers and reads the archive's directory.
    [[nodiscard]] bool Open(std::string* error);
    // Entries to extract (folder entries included).
    int64_t count() const { return static_cast<int64_t>(results_.size()); }
    uint64_t uncompressedBytes() const;
    // Entries outside the folder, left out; the first of them.
    int64_t skipped() const { return skipped_; }
    const std::string& firstSkipped() const { return firstSkipped_; }
    // An entry name without empty or "." parts and without its trailing "/".
    static std::string NormalName(const std::string& name);
    // Starts the writers.
    void Run();
    [[nodiscard]] bool Start(std::string* error) {
        if (!Open(error)) return false;
        Run();
        return true;
    }
    // Blocks until entry `index` is written; its error text, empty on success.
    [[nodiscard]] std::string Wait(int64_t index);

private:
    void Work(engine::io::ZipReader& reader);
    struct Result;
    std::vector<engine::io::ZipReader::Entry> entries_;
    std::vector<int64_t> indexes_;  // each entry's index in the archive
    std::vector<std::unique_ptr<engine::io::ZipReader>> readers_;
    std::string path_, dirPath_, folder_;
    int64_t skipped_ = 0;
    std::string firstSkipped_;
    int threads_;
    std::vector<std::unique_ptr<Result>> results_;
    std::vector<std::thread> workers_;
    std::atomic<int64_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};
