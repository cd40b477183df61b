#include "shell/update/ZipHelper.h"

#include <vector>

#include "engine/io/Files.h"

void ZipHelper::UnzipFile(const engine::io::ZipReader::Entry& zip,
                          engine::io::ZipReader& zipInStream, const std::string& dirPath) {
    if (zip.name.empty()) return;
    auto target = engine::io::SafeJoin(dirPath, zip.name);
    if (!target) throw Error("entry name leaves the folder: " + zip.name);
    std::string error;
    if (IsDirectory(*target)) {
        if (!engine::io::CreateDirectories(target->substr(0, target->size() - 1), &error))
            throw Error(error);
        return;
    }
    // Archives from common tools often carry no folder entries.
    engine::io::AtomicFileWriter out;
    if (!out.Open(*target, &error)) throw Error(error);
    static thread_local std::vector<char> buf(kChunk);
    for (;;) {
        int64_t n = zipInStream.Read(buf.data(), buf.size());
        if (n < 0) throw Error(zipInStream.error() + ": " + zip.name);
        if (n == 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(n))) break;
    }
    if (!out.Commit(&error)) throw Error(error);
}
