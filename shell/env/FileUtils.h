#pragma once
// Path prefixes of the packaged and persistent folders, the remote asset root, directory
// creation and stream copy. The fields initialise on first use, so the folders must be known
// (engine::Application paths set) before that.

#include <cstdint>
#include <istream>
#include <string>

class FileUtils {
public:
    static const std::string& NativePath();
    static void SetNativePath(std::string v);
    static const std::string& NativePathSys();
    static void SetNativePathSys(std::string v);
    static const std::string& PersistentPath();
    static void SetPersistentPath(std::string v);
    static const std::string& PersistentPathSys();
    static void SetPersistentPathSys(std::string v);

    static inline std::string s_remoteAssetUrl;
    static inline bool s_remoteAssetUrlDirty = true;
    static inline std::string s_remoteAssetUrlFinal;
    static void SetRemoteAssetUrl(const std::string& url);
    static const std::string& RemoteAssetUrl();

    static void ResetPath();
    static std::string ToNativePath(const std::string& path) { return NativePath() + path; }
    static std::string ToNativePathSys(const std::string& path) { return NativePathSys() + path; }
    static std::string ToPersistentPath(const std::string& path) { return PersistentPath() + path; }
    static std::string ToPersistentPathSys(const std::string& path) {
        return PersistentPathSys() + path;
    }
    static std::string ToRemoteAssetUrl(const std::string& path);

    static std::string GetFileTextSync(const std::string& path);
    static void CreateDirectory(const std::string& path);
    static void CreateDirectoryForFile(const std::string& filePath);

    // What a copy did, for callers that care about the chunking.
    struct CopyStats {
        int chunks = 0;         // full-buffer writes
        int64_t tailBytes = 0;  // bytes of the final write
    };
    [[nodiscard]] static bool CopyTo(std::istream& source, const std::string& desPath,
                                     int bufferSize, CopyStats* stats = nullptr);
    // Throws std::runtime_error("UpdateMgr.CopyTo() - source path not found: ...") when missing.
    [[nodiscard]] static bool CopyTo(const std::string& sourcePath, const std::string& desPath,
                                     int bufferSize);

private:
    static void EnsureInit();
};
