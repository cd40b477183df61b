#pragma once
// Key-value preference store (integer, float and string keys) kept in one file in the
// persistent folder. Changes are written at the end of the frame they happen in, and at quit,
// through a temporary file and a rename, so a crash never leaves a torn file.

#include <string>

namespace engine {

class PlayerPrefs {
public:
    // Loads `file` (a missing file is an empty store; an unreadable one is logged and ignored).
    static void Open(const std::string& file);
    static const std::string& FilePath();

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes now if anything changed. Returns false when the write failed.
    [[nodiscard]] static bool Save();
    static void FlushIfDirty();
};

}  // namespace engine
