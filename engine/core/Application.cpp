/*
 * Gives each runtime platform value a fixed text name through a plain switch.
 */
#include "engine/core/Application.h"

namespace engine {

const char* Application::PlatformName(RuntimePlatform p) {
    switch (p) {
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case RuntimePlatform::OSXEditor:
            return "OSXEditor";
        case RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Without a default
    // case, compilers can warn when a new platform lacks a name.
    return "Unknown";
}

}  // namespace engine
