#pragma once
// Settings: settings.toml in the packaged folder, then `--set key=value` from the command line.
// Every key is declared in the table in Settings.cpp with its default and whether it is a
// secret; secrets are never logged. TOML tables name the key's first part: `[game] host = ""`
// is the key "game.host".

#include <string>
#include <vector>

class Settings {
public:
    struct Key {
        const char* name;
        const char* defaultValue;
        bool secret;
        const char* help;
    };
    static const std::vector<Key>& Keys();
    static const Key* Find(const std::string& name);

    // Reads a settings file. A missing file leaves the defaults and returns true. A malformed
    // one returns false with `error` naming the file and line. Unknown keys are collected in
    // Warnings() and logged.
    [[nodiscard]] static bool LoadFile(const std::string& path, std::string& error);
    // "key=value"; false with `error` when malformed or unknown.
    static bool Assign(const std::string& assignment, std::string& error);
    static void Set(const std::string& key, const std::string& value);

    static std::string GetString(const std::string& key);
    static long GetInt(const std::string& key);
    static double GetDouble(const std::string& key);
    static bool GetBool(const std::string& key);
    static bool IsSecret(const std::string& key);
    static const std::vector<std::string>& Warnings();
    // Every key with its value, secrets masked: for the start-up log.
    static std::string Describe();
    static void Reset();
};
