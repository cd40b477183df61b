#pragma once
// The platform log: one line per entry ("HH:MM:SS.mmm L text") on standard error and, when set,
// a log file. Thread-safe. Tests install a capture sink to read what was logged.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    [[gnu::format(printf, 1, 2)]] static void Infof(const char* fmt, ...);
    [[gnu::format(printf, 1, 2)]] static void Warningf(const char* fmt, ...);
    [[gnu::format(printf, 1, 2)]] static void Errorf(const char* fmt, ...);
    static void Write(LogLevel level, std::string_view text);

    // Also append every line to this file (empty path: stop). Returns false if it cannot be opened.
    static bool SetFile(const std::string& path);
    // Silence standard error (the file and the capture still receive lines).
    static void SetQuiet(bool quiet);
    using Sink = std::function<void(LogLevel, std::string_view)>;
    // Replaces the capture sink; returns the previous one. Called under the log's lock.
    static Sink SetCapture(Sink sink);
};

char LevelLetter(LogLevel level);

}  // namespace engine
