#pragma once
// Content path, data path, memory clean-up and MD5 texts.

#include <functional>
#include <string>

class AppUtil {
public:
    static std::string AppContentPath();
    static bool NetAvailable();
    static bool IsWifi();
    // Collects what the asset layer and the Lua state no longer use (Wiring's hooks).
    static void ClearMemory();
    static std::string DataPath();
    // MD5 of the UTF-8 bytes, 32 lower-case hex digits.
    static std::string Md5(const std::string& source);
    // MD5 of a file's bytes; throws std::runtime_error("md5file() fail, error:...") on failure.
    static std::string Md5file(const std::string& file);
};
