#pragma once
// The platform's unique device identifier: generated once, then kept in the persistent folder
// so that every later launch reports the same text.

#include <string>

namespace engine::native {

class DeviceIdentity {
public:
    static inline const char* kFileName = "device_uid";
    // 32 lower-case hexadecimal digits. Read from (or created in) the persistent folder on first
    // use; if that folder cannot be written, the identifier lives for this process only.
    static const std::string& UniqueIdentifier();
    // Forgets the identifier read so far (tests; a changed persistent folder).
    static void Reset();
};

}  // namespace engine::native
