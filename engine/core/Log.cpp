/*
 * Turns a log call into one stamped line on standard error, in an optional file and, without the
 * stamp, in a capture sink. The printf-style calls go through WriteV, which formats the text once
 * the domain's level lets the line pass, and end in Write, which does the output. Levels and the
 * show-domain flag are relaxed atomics read without a lock; the file, the quiet flag and the sink
 * are guarded by gMutex, which also keeps lines from different threads whole. Configure parses its
 * whole list before storing a level.
 */
#include "engine/core/Log.h"

#include <atomic>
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
std::atomic<bool> gShowDomain{false};
Log::Sink gCapture;

// Indexed by the LogDomain value, so the order must follow the enumerators. Configure matches its
// input against these same names.
constexpr const char* kDomainNames[kLogDomainCount] = {"core",  "boot",     "update", "assets",
                                                       "lua",   "net",      "ui",     "anim",
                                                       "audio", "platform", "render", "io"};

// Formats in two passes, the first one just measuring. It needs its own copy because vsnprintf
// uses up the va_list it is given. The second pass gets size() + 1 so that its terminating null
// lands on the string's own. A format error gives a negative n and so an empty string.
std::string VFormat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

}  // namespace

// Zero is LogLevel::Info, so until a level is set each domain logs everything.
std::atomic<int> Log::minLevel_[kLogDomainCount] = {};

const char* LogDomainName(LogDomain domain) {
    size_t i = static_cast<size_t>(domain);
    return i < kLogDomainCount ? kDomainNames[i] : nullptr;
}

namespace logfmt {
void AppendSigned(std::string& out, long long v) {
    // The longest value, -9223372036854775808, takes 20 characters and the null, so 24 bytes hold
    // any result.
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%lld", v);
    out.append(buf, static_cast<size_t>(n));
}
void AppendUnsigned(std::string& out, unsigned long long v) {
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%llu", v);
    out.append(buf, static_cast<size_t>(n));
}
}  // namespace logfmt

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

void Log::Write(LogDomain domain, LogLevel level, std::string_view text) {
    // Checked here too because Write is public and can be called without passing WriteV or a
    // channel.
    if (!Enabled(domain, level)) return;
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The remainder is the part within the second: 1700000000123 ms since the epoch gives 123.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // localtime_r fills the local tm, so threads can do this before the lock without sharing a
    // buffer.
    localtime_r(&t, &tm);
    // The longest stamp, with "[platform]", is 26 characters and the null.
    char stamp[48];
    const char* name = LogDomainName(domain);
    if (gShowDomain.load(std::memory_order_relaxed) && name)
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d %c [%s] ", tm.tm_hour, tm.tm_min,
                      tm.tm_sec, ms, LevelLetter(level), name);
    else
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d %c ", tm.tm_hour, tm.tm_min,
                      tm.tm_sec, ms, LevelLetter(level));
    std::lock_guard lock(gMutex);
    if (!gQuiet) {
        std::fputs(stamp, stderr);
        // A string_view need not end in a null, so the text is written by length.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (gFile) {
        std::fputs(stamp, gFile);
        std::fwrite(text.data(), 1, text.size(), gFile);
        std::fputc('\n', gFile);
        // Flushed per line, so what was logged has left the process's buffer if it then crashes.
        std::fflush(gFile);
    }
    // The sink runs with gMutex held, which is not recursive: it must not write an enabled line or
    // call SetFile, SetQuiet or SetCapture, or the thread deadlocks.
    if (gCapture) gCapture(level, text);
}

namespace {
void WriteV(LogDomain domain, LogLevel level, const char* fmt, va_list args) {
    if (Log::Enabled(domain, level)) Log::Write(domain, level, VFormat(fmt, args));
}
}  // namespace

void Log::Infof(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    WriteV(LogDomain::Core, LogLevel::Info, fmt, a);
    va_end(a);
}
void Log::Warningf(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    WriteV(LogDomain::Core, LogLevel::Warning, fmt, a);
    va_end(a);
}
void Log::Errorf(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    WriteV(LogDomain::Core, LogLevel::Error, fmt, a);
    va_end(a);
}
void LogChannel::Infof(const char* fmt, ...) const {
    va_list a;
    va_start(a, fmt);
    WriteV(domain_, LogLevel::Info, fmt, a);
    va_end(a);
}
void LogChannel::Warningf(const char* fmt, ...) const {
    va_list a;
    va_start(a, fmt);
    WriteV(domain_, LogLevel::Warning, fmt, a);
    va_end(a);
}
void LogChannel::Errorf(const char* fmt, ...) const {
    va_list a;
    va_start(a, fmt);
    WriteV(domain_, LogLevel::Error, fmt, a);
    va_end(a);
}

// A line passes when its level is at least minLevel; kOff (3) lies above Error (2), so nothing
// does. A domain out of range is ignored.
void Log::SetDomainLevel(LogDomain domain, int minLevel) {
    size_t i = static_cast<size_t>(domain);
    if (i < kLogDomainCount) minLevel_[i].store(minLevel, std::memory_order_relaxed);
}

void Log::ResetDomains() {
    for (auto& level : minLevel_) level.store(0, std::memory_order_relaxed);
    gShowDomain.store(false, std::memory_order_relaxed);
}

void Log::SetShowDomain(bool show) { gShowDomain.store(show, std::memory_order_relaxed); }

bool Log::Configure(std::string_view domains, std::string& error) {
    // Results collect here and reach minLevel_ after the last item, so an error return leaves the
    // current levels alone. Later items override earlier ones: "*=warning,net" puts net at info
    // and the rest at warning, while "net,*=warning" puts them all at warning.
    int levels[kLogDomainCount];
    for (int& l : levels) l = static_cast<int>(LogLevel::Error);
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    size_t start = 0;
    // The last item sets start to size + 1, which ends the loop. Empty items, as in "net,,ui" or
    // after a trailing comma, are skipped.
    while (start <= domains.size()) {
        size_t comma = domains.find(',', start);
        if (comma == std::string_view::npos) comma = domains.size();
        std::string_view item = trim(domains.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        // Without "=", eq is npos and substr takes the whole item; the level then stays at info.
        std::string_view name = trim(item.substr(0, eq));
        int level = static_cast<int>(LogLevel::Info);
        if (eq != std::string_view::npos) {
            std::string_view l = trim(item.substr(eq + 1));
            if (l == "info") level = static_cast<int>(LogLevel::Info);
            else if (l == "warning") level = static_cast<int>(LogLevel::Warning);
            else if (l == "error") level = static_cast<int>(LogLevel::Error);
            else if (l == "off") level = kOff;
            else {
                error = "log level \"" + std::string(l) + "\" is not info, warning, error or off";
                return false;
            }
        }
        bool found = false;
        for (size_t i = 0; i < kLogDomainCount; ++i)
            if (name == "*" || name == kDomainNames[i]) {
                levels[i] = level;
                found = true;
            }
        if (!found) {
            std::string names;
            for (const char* n : kDomainNames) names += std::string(names.empty() ? "" : ", ") + n;
            error = "unknown log domain \"" + std::string(name) + "\" (domains: " + names + ")";
            return false;
        }
    }
    // The stores are separate, so a thread logging meanwhile may see some domains changed and
    // others not yet.
    for (size_t i = 0; i < kLogDomainCount; ++i)
        minLevel_[i].store(levels[i], std::memory_order_relaxed);
    return true;
}

bool Log::SetFile(const std::string& path) {
    std::lock_guard lock(gMutex);
    // The old file is closed first, so a failed open leaves no log file rather than the previous
    // one.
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
    // The swap leaves the previous sink in the parameter to be returned. As Write calls the sink
    // under this lock, the old one is no longer running once this returns.
    std::swap(gCapture, sink);
    return sink;
}

}  // namespace engine
