/*
 * Supplies one identifier per process from three sources in turn: the cached string, the file in
 * the persistent folder, then fresh random digits that are written back.
 * Application::persistentDataPath must be set before the first request.
 */
#include "engine/native/DeviceIdentity.h"

#include "engine/files/Files.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Platform};
}  // namespace

namespace engine::native {

namespace {

// Callers get a reference to this very string, so Reset also empties it for anyone who kept that
// reference.
std::string& Cached() {
    static std::string id;
    return id;
}

bool Valid(const std::string& s) {
    if (s.size() != 32) return false;
    // The cast matters because isxdigit is undefined for negative char values.
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Generate() {
    std::random_device rd;
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {  // 128 bits
        uint32_t v = rd();
        // Lowest nibble first: 0x1234abcd becomes "dcba4321".
        for (int nibble = 0; nibble < 8; ++nibble) id += kHex[(v >> (nibble * 4)) & 0xf];
    }
    return id;
}

}  // namespace

const std::string& DeviceIdentity::UniqueIdentifier() {
    std::string& id = Cached();
    if (!id.empty()) return id;
    namespace fs = std::filesystem;
    fs::path file = fs::path(Application::persistentDataPath) / kFileName;
    if (auto text = io::ReadText(file.string())) {
        std::string line = text->substr(0, text->find('\n'));
        // Text that fails the check is ignored, and the file is then overwritten with a new
        // identifier.
        if (Valid(line)) return id = line;
    }
    id = Generate();
    // Through a temporary file and a rename: a crash never leaves half an identifier behind.
    std::string error;
    if (!io::WriteFileAtomic(file.string(), id + "\n", &error))
        kLog.Warning("device identifier not kept: {}", error);
    return id;
}

void DeviceIdentity::Reset() { Cached().clear(); }

}  // namespace engine::native
