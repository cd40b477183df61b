/*
 * Keeps the path prefixes and the remote root in process-wide state, and creates folders and
 * copies streams. The first use of an accessor fills the prefixes from the application folders;
 * later changes to those folders show only after ResetPath, which also discards prefixes set by
 * hand. A new remote root is stored with a dirty flag and reaches readers at their next request.
 * Copying creates the target's folder, replaces the file and moves the data through one buffer.
 */
#include "shell/env/FileUtils.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/core/Application.h"
#include "engine/files/Files.h"
#include "engine/io/FileUrl.h"

namespace fs = std::filesystem;

namespace {
struct Paths {
    std::string native, nativeSys, persistent, persistentSys;
};
Paths& P() {
    static Paths p;
    return p;
}
bool gInit = false;
}  // namespace

void FileUtils::EnsureInit() {
    if (gInit) return;
    // Set before the work, and by ResetPath as well, so a prefix set after an explicit reset is
    // not overwritten by a late first initialisation.
    gInit = true;
    s_remoteAssetUrlDirty = true;
    ResetPath();
}

void FileUtils::ResetPath() {
    gInit = true;
    const std::string& packaged = engine::Application::streamingAssetsPath;
    const std::string& persistent = engine::Application::persistentDataPath;
    P().native = packaged + "/Res/";
    P().nativeSys = packaged + "/Res/";
    P().persistentSys = persistent + "/Res/";
    // Derived from the plain path assigned just above, so that line has to come first.
    P().persistent = engine::io::FileUrl(P().persistentSys);
}

// The comma operator runs the initialisation before the field is read; the returned reference also
// shows later changes by the setter or ResetPath.
const std::string& FileUtils::NativePath() { return EnsureInit(), P().native; }
void FileUtils::SetNativePath(std::string v) { EnsureInit(), P().native = std::move(v); }
const std::string& FileUtils::NativePathSys() { return EnsureInit(), P().nativeSys; }
void FileUtils::SetNativePathSys(std::string v) { EnsureInit(), P().nativeSys = std::move(v); }
const std::string& FileUtils::PersistentPath() { return EnsureInit(), P().persistent; }
void FileUtils::SetPersistentPath(std::string v) { EnsureInit(), P().persistent = std::move(v); }
const std::string& FileUtils::PersistentPathSys() { return EnsureInit(), P().persistentSys; }
void FileUtils::SetPersistentPathSys(std::string v) {
    EnsureInit(), P().persistentSys = std::move(v);
}

void FileUtils::SetRemoteAssetUrl(const std::string& url) {
    EnsureInit();
    s_remoteAssetUrl = url;
    s_remoteAssetUrlDirty = true;
}

const std::string& FileUtils::RemoteAssetUrl() {
    EnsureInit();
    // The handed-out root follows the stored one whenever it changed.
    if (s_remoteAssetUrlDirty) s_remoteAssetUrlFinal = s_remoteAssetUrl;
    s_remoteAssetUrlDirty = false;
    // The reference is bound to the shared final string, so the next call after a change also
    // alters what earlier callers hold.
    return s_remoteAssetUrlFinal;
}

std::string FileUtils::ToRemoteAssetUrl(const std::string& path) {
    const std::string& root = RemoteAssetUrl();
    if (root.find("http://") != std::string::npos) return root + path;
    return engine::io::FileUrl(root + path);
}

std::string FileUtils::GetFileTextSync(const std::string& path) {
    auto text = engine::io::ReadText(path);
    if (!text) throw std::runtime_error("Could not find file \"" + path + "\"");
    return std::move(*text);
}

void FileUtils::CreateDirectory(const std::string& path) {
    if (path.empty() || fs::is_directory(path)) return;
    fs::create_directories(path);
}

void FileUtils::CreateDirectoryForFile(const std::string& filePath) {
    // A bare file name has an empty parent, and then there is no folder to create.
    fs::path parent = fs::path(filePath).parent_path();
    if (!parent.empty()) CreateDirectory(parent.string());
}

bool FileUtils::CopyTo(std::istream& source, const std::string& desPath, int bufferSize,
                       CopyStats* stats) {
    CopyStats local;
    CopyStats& st = stats ? *stats : local;
    CreateDirectoryForFile(desPath);
    std::error_code ec;
    fs::remove(desPath, ec);
    std::fstream target(desPath, std::ios::out | std::ios::in | std::ios::binary | std::ios::trunc);
    if (!target) throw std::runtime_error("cannot create " + desPath);

    std::streamoff begin = source.tellg();
    source.seekg(0, std::ios::end);
    // Counts from the stream's current position, not from its start: a 10-byte stream already read
    // up to byte 4 gives 6 bytes to copy.
    const int64_t L = static_cast<int64_t>(source.tellg() - begin);
    source.seekg(begin);
    const int64_t B = bufferSize > 0 ? bufferSize : 1;

    std::vector<char> buffer;
    int64_t tail = 0;
    // With L = 10 and B = 4 the loop writes two chunks and leaves a tail of 2; L = 8 leaves a tail
    // of 0. When L is at most B the whole copy is the tail and no chunk is counted.
    if (L > B) {
        buffer.resize(static_cast<size_t>(B));
        int64_t total = 0;
        while (total <= L - B) {
            source.read(buffer.data(), B);
            int64_t n = source.gcount();
            target.write(buffer.data(), B);
            target.flush();
            // Rewind to what was really read, so a short read's stale bytes get overwritten.
            target.seekp(total + n);
            total += n;
            ++st.chunks;
            if (n == 0) break;  // the stream ended early; the rest is the tail
        }
        tail = L - total;
        source.clear();
        source.read(buffer.data(), tail);
    } else {
        buffer.resize(static_cast<size_t>(L));
        source.read(buffer.data(), L);
        tail = L;
    }
    target.write(buffer.data(), tail);
    target.flush();
    if (!target) throw std::runtime_error("write failed: " + desPath);
    target.close();
    st.tailBytes = tail;
    // A short read can leave stale bytes past the end; the copy is exactly L bytes.
    if (static_cast<int64_t>(fs::file_size(desPath)) != L) fs::resize_file(desPath, L);
    return true;
}

bool FileUtils::CopyTo(const std::string& sourcePath, const std::string& desPath, int bufferSize) {
    if (!fs::is_regular_file(sourcePath))
        throw std::runtime_error("UpdateMgr.CopyTo() - source path not found: " + sourcePath + ".");
    // Binary mode keeps the bytes unchanged on platforms that translate line ends.
    std::ifstream in(sourcePath, std::ios::binary);
    return CopyTo(in, desPath, bufferSize);
}
