/*
 * Wraps file-system calls so that ordinary failures come back as return values, using the
 * error-code overloads of std::filesystem instead of the throwing ones. The text and vector writes
 * both end in the pointer-and-size overload, which replaces the file atomically. Creation, writing
 * and deletion log their errors; reads and size queries add no log line of their own.
 */
#include "shell/env/FileHelper.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/files/Files.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Boot};
}  // namespace

namespace fs = std::filesystem;

namespace {
// Returns false so that a caller can log and fail in one statement.
bool Failed(const std::string& what, const std::string& path, const std::error_code& ec) {
    kLog.Error("FileHelper: {} {}: {}", what, path, ec.message());
    return false;
}
}  // namespace

bool FileHelper::CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return Failed("cannot create folder", path, ec);
    return true;
}

bool FileHelper::WriteText(const std::string& path, std::string_view text) {
    return WriteBytes(path, text.data(), text.size());
}

bool FileHelper::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(path, bytes.data(), bytes.size());
}

bool FileHelper::WriteBytes(const std::string& path, const void* data, size_t size) {
    std::string error;
    if (engine::io::WriteFileAtomic(path, data, size, &error)) return true;
    kLog.Error("FileHelper: {}", error);
    return false;
}

std::optional<std::vector<uint8_t>> FileHelper::ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!engine::io::ReadFile(path, bytes)) return std::nullopt;
    return bytes;
}

int64_t FileHelper::FileSize(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

// A missing folder or a failed step ends the walk, and the sum so far is returned; a file whose
// size cannot be read is left out.
int64_t FileHelper::FolderSize(const std::string& path) {
    std::error_code ec;
    int64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeEc;
        if (it->is_regular_file(sizeEc)) {
            auto n = it->file_size(sizeEc);
            if (!sizeEc) total += static_cast<int64_t>(n);
        }
    }
    return total;
}

bool FileHelper::DeleteFile(const std::string& path) {
    std::error_code ec;
    // A missing file is no error: remove returns false without setting ec, so the answer is false
    // with nothing logged.
    bool removed = fs::remove(path, ec);
    if (ec) return Failed("cannot delete", path, ec);
    return removed;
}

bool FileHelper::DeleteFolder(const std::string& path) {
    std::error_code ec;
    // Removing a folder that does not exist sets no error, so that case counts as success.
    fs::remove_all(path, ec);
    if (ec) return Failed("cannot delete folder", path, ec);
    return true;
}
