#pragma once
// The platform log: one line per entry ("HH:MM:SS.mmm L text") on standard error and, when set,
// a log file. Thread-safe. Tests install a capture sink to read what was logged.
//
// Every line belongs to a domain (net, update, ...), each with the lowest level it logs
// (Configure: the "log.domains" setting); with the domain shown ("log.show_domain") a line
// reads "HH:MM:SS.mmm L [net] text". A source file logs through its own channel:
//
//   constexpr engine::LogChannel kLog{engine::LogDomain::Update};
//   kLog.Info("remoteversion :{} local version : {}", remote, local);
//
// A "{}" stands for the next argument: text (std::string, string_view, C string) as it is,
// an integer in decimal. Placeholders and arguments are counted at compile time, and other
// argument types (floating point, bool, char) are refused there: they take the printf-style
// calls (Infof), whose format the compiler checks too. "{{" and "}}" are the braces.
// A line whose domain and level are off costs one comparison: nothing is formatted.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

enum class LogLevel { Info, Warning, Error };

enum class LogDomain : uint8_t {
    Core,      // engine core: scene, objects, settings store
    Boot,      // start-up, settings, the executable
    Update,    // hot update, content store, extraction
    Assets,    // bundles, caches, resources
    Lua,       // the script host, binder, scripts' print
    Net,       // game-server link
    Ui,        // panels, widgets, control lines
    Anim,      // frame animation and tweens
    Audio,     // sound
    Platform,  // native SDK bridge
    Render,    // drawing, screenshots
    Io,        // downloads, files, archives
};
inline constexpr size_t kLogDomainCount = 12;
// "net"; nullptr for a value out of range.
const char* LogDomainName(LogDomain domain);

namespace logfmt {

template <typename T>
concept Text = std::convertible_to<const T&, std::string_view>;
template <typename T>
concept Integer =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, signed char> && !std::same_as<T, unsigned char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;
template <typename T>
concept Arg = Text<T> || Integer<std::remove_cvref_t<T>>;

// Placeholders in `text`, or -1 for a lone brace.
constexpr int Placeholders(std::string_view text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') ++i;
            else if (i + 1 < text.size() && text[i + 1] == '}') ++n, ++i;
            else return -1;
        } else if (text[i] == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') ++i;
            else return -1;
        }
    }
    return n;
}

// A format checked where it is written: a wrong count of "{}" or a lone brace does not compile.
template <typename... Args>
struct Format {
    template <size_t N>
    consteval Format(const char (&s)[N]) : text(s, N - 1) {
        int n = Placeholders(text);
        if (n < 0) throw "log format: a lone brace (write {{ or }})";
        if (n != static_cast<int>(sizeof...(Args)))
            throw "log format: the count of {} differs from the count of arguments";
    }
    std::string_view text;
};

// One argument as text, appended.
inline void Append(std::string& out, std::string_view s) { out.append(s); }
void AppendSigned(std::string& out, long long v);
void AppendUnsigned(std::string& out, unsigned long long v);
template <typename T>
void AppendArg(std::string& out, const T& v) {
    if constexpr (Text<T>) Append(out, std::string_view(v));
    else if constexpr (std::is_signed_v<T>) AppendSigned(out, v);
    else AppendUnsigned(out, v);
}

// `format` with each "{}" replaced by the next of `args`.
template <typename... Args>
std::string Render(std::string_view format, const Args&... args) {
    std::string out;
    out.reserve(format.size() + 16 * sizeof...(Args));
    size_t at = 0;
    // Copies the text up to the next "{}" (and steps over it), the doubled braces as one.
    auto literal = [&] {
        while (at < format.size()) {
            char c = format[at];
            if ((c == '{' || c == '}') && at + 1 < format.size() && format[at + 1] == c) {
                out.push_back(c);
                at += 2;
            } else if (c == '{') {
                at += 2;
                return;
            } else {
                out.push_back(c);
                ++at;
            }
        }
    };
    ((literal(), AppendArg(out, args)), ...);
    literal();
    return out;
}

}  // namespace logfmt

class Log {
public:
    // Lines of the core domain.
    static void Info(std::string_view text) { Write(LogDomain::Core, LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogDomain::Core, LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogDomain::Core, LogLevel::Error, text); }
    [[gnu::format(printf, 1, 2)]] static void Infof(const char* fmt, ...);
    [[gnu::format(printf, 1, 2)]] static void Warningf(const char* fmt, ...);
    [[gnu::format(printf, 1, 2)]] static void Errorf(const char* fmt, ...);
    static void Write(LogLevel level, std::string_view text) {
        Write(LogDomain::Core, level, text);
    }
    static void Write(LogDomain domain, LogLevel level, std::string_view text);

    // Whether a line of this domain and level is written.
    static bool Enabled(LogDomain domain, LogLevel level) {
        return static_cast<int>(level) >=
               minLevel_[static_cast<size_t>(domain)].load(std::memory_order_relaxed);
    }
    // The lowest level a domain writes; kOff: none.
    static constexpr int kOff = 3;
    static void SetDomainLevel(LogDomain domain, int minLevel);
    // Reads a "log.domains" value: a comma-separated list of NAME or NAME=LEVEL (LEVEL one of
    // info, warning, error, off; NAME a domain or "*" for all), applied in order. Domains the
    // list does not name log errors only; the default "*" logs everything. On a bad value
    // nothing changes and `error` says why.
    static bool Configure(std::string_view domains, std::string& error);
    // Every domain at info, no domain shown (the state at start).
    static void ResetDomains();
    // "[net] " before the text of every written line (not of captured ones).
    static void SetShowDomain(bool show);

    // Also append every line to this file (empty path: stop). Returns false if it cannot be opened.
    static bool SetFile(const std::string& path);
    // Silence standard error (the file and the capture still receive lines).
    static void SetQuiet(bool quiet);
    using Sink = std::function<void(LogLevel, std::string_view)>;
    // Replaces the capture sink; returns the previous one. Called under the log's lock.
    static Sink SetCapture(Sink sink);

private:
    static std::atomic<int> minLevel_[kLogDomainCount];
};

// The log of one domain; see the top of this file.
class LogChannel {
public:
    constexpr explicit LogChannel(LogDomain domain) : domain_(domain) {}
    LogDomain domain() const { return domain_; }
    bool Enabled(LogLevel level) const { return Log::Enabled(domain_, level); }

    void Info(std::string_view text) const { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) const { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) const { Write(LogLevel::Error, text); }
    template <logfmt::Arg... Args>
    requires(sizeof...(Args) > 0) void Info(logfmt::Format<std::type_identity_t<Args>...> format,
                                            const Args&... args) const {
        Emit(LogLevel::Info, format.text, args...);
    }
    template <logfmt::Arg... Args>
    requires(sizeof...(Args) > 0) void Warning(logfmt::Format<std::type_identity_t<Args>...> format,
                                               const Args&... args) const {
        Emit(LogLevel::Warning, format.text, args...);
    }
    template <logfmt::Arg... Args>
    requires(sizeof...(Args) > 0) void Error(logfmt::Format<std::type_identity_t<Args>...> format,
                                             const Args&... args) const {
        Emit(LogLevel::Error, format.text, args...);
    }
    [[gnu::format(printf, 2, 3)]] void Infof(const char* fmt, ...) const;
    [[gnu::format(printf, 2, 3)]] void Warningf(const char* fmt, ...) const;
    [[gnu::format(printf, 2, 3)]] void Errorf(const char* fmt, ...) const;
    void Write(LogLevel level, std::string_view text) const {
        if (Enabled(level)) Log::Write(domain_, level, text);
    }

private:
    template <typename... Args>
    void Emit(LogLevel level, std::string_view format, const Args&... args) const {
        if (Enabled(level)) Log::Write(domain_, level, logfmt::Render(format, args...));
    }
    LogDomain domain_;
};

char LevelLetter(LogLevel level);

}  // namespace engine
