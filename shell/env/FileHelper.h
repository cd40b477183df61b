#pragma once
// File utility component on the boot object: folders, whole-file text and binary writes (atomic:
// temporary file and rename, so a crash never leaves a torn cache file), sizes, deletion and
// whole-file reads. Failures are logged and answered with false / -1 / none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

class FileHelper : public engine::Component {
public:
    const char* TypeName() const override { return "FileHelper"; }
    static inline engine::Ref<FileHelper> Instance;

    [[nodiscard]] static bool CreateFolder(const std::string& path);
    // Replaces the whole file, creating its folder when missing.
    [[nodiscard]] static bool WriteText(const std::string& path, std::string_view text);
    [[nodiscard]] static bool WriteBytes(const std::string& path,
                                         const std::vector<uint8_t>& bytes);
    [[nodiscard]] static bool WriteBytes(const std::string& path, const void* data, size_t size);
    static std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path);
    // -1 when missing.
    static int64_t FileSize(const std::string& path);
    // Bytes of every file below `path`; 0 when missing.
    static int64_t FolderSize(const std::string& path);
    static bool DeleteFile(const std::string& path);
    static bool DeleteFolder(const std::string& path);
};
