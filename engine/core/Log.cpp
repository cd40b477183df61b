/*
 * Stamps log lines and sends them to stderr, an optional file and an optional capture sink. The
 * printf-style calls build their text first and then go through Write, which emits under gMutex so
 * that lines from different threads do not mix. The setters take the same lock, so an output
 * cannot change halfway through a line.
 */
#include "engine/core/Log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace engine {
namespace {

std::mutex gMutex;
FILE* gFile = nullptr;
bool gQuiet = false;
Log::Sink gCapture;

// Formats twice, first to measure and then to fill. The measuring pass uses up its argument list,
// so it works on a copy. A formatting error gives an empty string.
std::string VFormat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator: for
    // "abc", n is 3 and the limit 4.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

}  // namespace

char LevelLetter(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return 'I';
        case LogLevel::Warning:
            return 'W';
        case LogLevel::Error:
            return 'E';
    }
    return '?';
}

void Log::Write(LogLevel level, std::string_view text) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d %c ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  ms, LevelLetter(level));
    // The time was taken before this lock, so threads that wait here can write lines slightly out
    // of stamp order.
    std::lock_guard lock(gMutex);
    if (!gQuiet) {
        std::fputs(stamp, stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (gFile) {
        std::fputs(stamp, gFile);
        std::fwrite(text.data(), 1, text.size(), gFile);
        std::fputc('\n', gFile);
        // Flushed per line so that what was logged survives a crash of the process.
        std::fflush(gFile);
    }
    // The sink gets the text without the stamp, even in quiet mode. It runs with gMutex held, so
    // it must not log or call the setters here, as the mutex is not recursive.
    if (gCapture) gCapture(level, text);
}

void Log::Infof(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    std::string s = VFormat(fmt, a);
    va_end(a);
    Write(LogLevel::Info, s);
}
void Log::Warningf(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    std::string s = VFormat(fmt, a);
    va_end(a);
    Write(LogLevel::Warning, s);
}
void Log::Errorf(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    std::string s = VFormat(fmt, a);
    va_end(a);
    Write(LogLevel::Error, s);
}

bool Log::SetFile(const std::string& path) {
    std::lock_guard lock(gMutex);
    // The old file is closed before the new one is opened, so a failed open leaves file logging
    // off. An empty path just turns it off and counts as success.
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
    if (path.empty()) return true;
    gFile = std::fopen(path.c_str(), "a");
    return gFile != nullptr;
}

void Log::SetQuiet(bool quiet) {
    std::lock_guard lock(gMutex);
    gQuiet = quiet;
}

Log::Sink Log::SetCapture(Sink sink) {
    std::lock_guard lock(gMutex);
    // After the swap, sink holds the previous capture, which the caller can keep and put back
    // later.
    std::swap(gCapture, sink);
    return sink;
}

}  // namespace engine
