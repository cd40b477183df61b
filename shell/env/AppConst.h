#pragma once
// Run-time switches and constants, all visible to the scripts.

#include <functional>
#include <optional>
#include <string>

class AppConst {
public:
    static inline bool DebugMode = false;
    static inline bool LuaBundleMode = true;
    static inline int PlaySpeed = 1;
    static inline std::string Version = "29999";
    // The scripts' own: nil until they set it; the shell never writes or reads it.
    static inline std::optional<std::string> RemoteVersion;
    static inline bool IsShowFps = false;
    static inline std::string channel;
    static inline std::string osDir = "Android";

    static constexpr bool LuaByteMode = false;
    static constexpr int GameFrameRate = 60;
    static inline const std::string AppName = "";
    static inline const std::string ExtName = ".pakka3d";
    static inline const std::string AssetDir = "StreamingAssets";

    // The application data path followed by "/".
    static std::string AppRoot();
    // The content URL; the hot update provides it (Wiring::webUrl).
    static std::string WebUrl();
    static bool NetAvailable();
    static bool IsWifi();

    // Back to the values of a fresh start (tests).
    static void Reset();
};
