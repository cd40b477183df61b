#pragma once
// Writes the entries of the packaged archive under the persistent folder.

#include <stdexcept>
#include <string>

#include "engine/io/Zip.h"

class ZipHelper {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // Writes the reader's current entry `zip` under `dirPath`: a folder entry creates the
    // folder, a file entry replaces the file (atomically, creating missing parent folders).
    // An entry name that is absolute or climbs out with ".." is refused. Throws Error.
    static void UnzipFile(const engine::io::ZipReader::Entry& zip,
                          engine::io::ZipReader& zipInStream, const std::string& dirPath);
    static bool IsDirectory(const std::string& path) { return !path.empty() && path.back() == '/'; }
    // Bytes copied per read.
    static constexpr size_t kChunk = 1 << 16;
};
