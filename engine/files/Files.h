#pragma once
// The one implementation of whole-file reads and atomic writes (temp file + rename, so a crash
// never leaves a half-written file) for every library, and a join that refuses names from
// outside (archives, server lists) which would land outside their folder. Depends on nothing
// but the C++ and POSIX libraries.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::io {

[[nodiscard]] bool ReadFile(const std::string& path, std::vector<uint8_t>& out,
                            std::string* error = nullptr);
// The whole file when it holds at most `maxSize` bytes (read in one go, the size taken from the
// open file); false with `tooBig` set, and nothing read, when it is larger.
[[nodiscard]] bool ReadSmallFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out,
                                 bool& tooBig, std::string* error = nullptr);
// nullopt when the file cannot be read (then `error`, if given, says why).
[[nodiscard]] std::optional<std::string> ReadText(const std::string& path,
                                                  std::string* error = nullptr);
[[nodiscard]] bool FileExists(const std::string& path);

// Writes `data` to a temporary file beside `path`, then renames it over `path`. Creates
// missing parent folders. On failure nothing at `path` changes and `error` says why.
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                                   std::string* error = nullptr);
[[nodiscard]] inline bool WriteFileAtomic(const std::string& path, std::string_view text,
                                          std::string* error = nullptr) {
    return WriteFileAtomic(path, text.data(), text.size(), error);
}
[[nodiscard]] inline bool WriteFileAtomic(const std::string& path,
                                          const std::vector<uint8_t>& bytes,
                                          std::string* error = nullptr) {
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

// Writes `data` to `path` directly (no temporary file): only for files inside a private folder
// that is itself published atomically (the packer's staging folder). Creates no folders.
[[nodiscard]] bool WriteFile(const std::string& path, const void* data, size_t size,
                             std::string* error = nullptr);

// Writes many new files into one private folder, as WriteFile does, from any number of threads:
// each file is written whole before it gets its name, and where the system can (Linux, O_TMPFILE)
// its inode is made outside the folder's lock, which is what thousands of files created in one
// folder otherwise queue on. Elsewhere it creates each file by name.
class FolderWriter {
public:
    FolderWriter() = default;
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;
    [[nodiscard]] bool Open(const std::string& dir, std::string* error = nullptr);
    // `name` inside the folder; a file of that name is replaced.
    [[nodiscard]] bool Write(const std::string& name, const void* data, size_t size,
                             std::string* error = nullptr);

private:
    bool WriteByName(const std::string& name, const void* data, size_t size, std::string* error);
    std::string dir_;
    int fd_ = -1;
    std::atomic<bool> unnamed_{true};  // false once the system refused a file without a name
};

// Copies a file in the kernel (no pass through user memory), published atomically.
[[nodiscard]] bool CopyFileAtomic(const std::string& source, const std::string& target,
                                  std::string* error = nullptr);
// For a source nobody writes to (a packaged file): a hard link where both lie on one file
// system, else a copy; published atomically either way.
[[nodiscard]] bool LinkOrCopyAtomic(const std::string& source, const std::string& target,
                                    std::string* error = nullptr);

// Streams a file in pieces and publishes it atomically on Commit(); an object destroyed
// without Commit() removes its temporary file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    [[nodiscard]] bool Open(const std::string& path, std::string* error = nullptr);
    // Only reserves the temporary name, for a writer that needs a path (libzip); Commit()
    // publishes whatever was written there.
    [[nodiscard]] bool Reserve(const std::string& path, std::string* error = nullptr);
    const std::string& tempPath() const { return temp_; }
    [[nodiscard]] bool Write(const void* data, size_t size);
    // Appends everything readable from `fd`.
    [[nodiscard]] bool CopyFrom(int fd);
    [[nodiscard]] bool Commit(std::string* error = nullptr);
    void Abort();

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool failed_ = false;
    bool reserved_ = false;
    int errno_ = 0;
};

// True when `name` is a relative path that stays inside its folder: not empty, not absolute
// (no leading "/" or "\", no drive letter), and no ".." component.
[[nodiscard]] bool IsSafeRelativeName(std::string_view name);
// dir + "/" + name when the name is safe, else nullopt.
[[nodiscard]] std::optional<std::string> SafeJoin(const std::string& dir, std::string_view name);

[[nodiscard]] bool CreateDirectories(const std::string& path, std::string* error = nullptr);
// Removes a file or a whole folder if present; true when nothing is left (else `error` says
// why).
[[nodiscard]] bool RemoveTree(const std::string& path, std::string* error = nullptr);
// Renames a file or folder (same file system); false with `error` set on failure.
[[nodiscard]] bool Rename(const std::string& from, const std::string& to,
                          std::string* error = nullptr);
// Bytes free for this process on the file system of `path`; -1 when unknown.
[[nodiscard]] int64_t FreeSpace(const std::string& path);
// Removes a file if present; true when no file is left (else `error` says why).
[[nodiscard]] bool RemoveFile(const std::string& path, std::string* error = nullptr);
// The folder part of a path ("a/b/c.txt" -> "a/b"; "c.txt" -> "").
[[nodiscard]] std::string ParentOf(const std::string& path);

}  // namespace engine::io
