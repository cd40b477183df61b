#pragma once
// Temporary folders, whole-file reads and writes, and ZIP archives built entry by entry.

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with the object.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "shell-update-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
        // nginx workers run as another user when the test runs as root.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
};

inline void WriteFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Entries in the given order; a name ending in "/" is a folder entry.
inline void MakeZip(const fs::path& path,
                    const std::vector<std::pair<std::string, std::string>>& entries,
                    bool store = false) {
    fs::create_directories(path.parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_int64_t d = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            zip_file_set_mtime(z, static_cast<zip_uint64_t>(d), 1577836800, 0);
            continue;
        }
        zip_source_t* src;
        if (data.empty()) {
            src = zip_source_buffer(z, nullptr, 0, 0);
        } else {
            void* copy = std::malloc(data.size());
            std::memcpy(copy, data.data(), data.size());
            src = zip_source_buffer(z, copy, data.size(), 1);
        }
        zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // A fixed time: the same entries give the same bytes (and MD5) every time.
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), 1577836800, 0);
        if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::group_read);
}

}  // namespace testsupport
