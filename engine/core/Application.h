#pragma once
// What the application knows of its platform: kind, version, frame-rate target, quitting,
// focus, reachability, and the three folders (data, packaged, persistent).

#include <functional>
#include <string>

namespace engine {

enum class RuntimePlatform {
    LinuxPlayer,
    WindowsPlayer,
    OSXEditor,
    OSXPlayer,
    Android,
    IPhonePlayer
};
enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2
};

struct Application {
    static inline RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    static inline std::string version = "1.0.0";
    static inline int targetFrameRate = -1;  // -1: no cap
    static inline bool isFocused = true;
    static inline bool isPaused = false;  // in the background (minimised)
    static inline NetworkReachability internetReachability =
        NetworkReachability::ReachableViaLocalAreaNetwork;
    static inline std::string dataPath;             // the installed application's data
    static inline std::string streamingAssetsPath;  // packaged folder (a URL on Android)
    static inline std::string persistentDataPath;   // writable folder

    static bool isMobilePlatform() {
        return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
    }
    static bool isEditor() { return platform == RuntimePlatform::OSXEditor; }
    static const char* PlatformName(RuntimePlatform p);

    // Ends the frame loop after the current frame (every component's quit step runs).
    static void Quit() { quitRequested = true; }
    static inline bool quitRequested = false;
};

struct Screen {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    static inline int width = 720;
    static inline int height = 1280;
    static inline float dpi = 160;
    static inline int sleepTimeout = SystemSetting;
};

}  // namespace engine
