/*
 * Turns settings into the engine's download options, JSON nesting depth and archive entry size,
 * and into the text limits handed back to the caller. Each number passes through one helper that
 * puts a fallback in place of zero or a negative value. Settings are read at the moment of the
 * call, so they must be loaded before it, and a later change has no effect until the functions are
 * called again.
 */
#include "shell/env/ContentLimits.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/io/ZipReader.h"
#include "shell/env/Settings.h"

namespace {

constexpr engine::LogChannel kLog{engine::LogDomain::Boot};

// The setting's value, or `fallback` with a warning when it is not positive; a whole number
// (long) for a whole fallback, else a double.
template <class T>
auto Positive(const char* key, T fallback) {
    using Value = std::conditional_t<std::is_floating_point_v<T>, double, long>;
    // Text that is no number counts as 0 in GetDouble and so ends at the fallback, while GetInt
    // has already replaced it with the key's own default.
    Value v;
    if constexpr (std::is_floating_point_v<T>) v = Settings::GetDouble(key);
    else v = Settings::GetInt(key);
    if (v > 0) return v;
    std::string shown;
    if constexpr (std::is_floating_point_v<T>) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(fallback));  // "1800", "0.5"
        shown = buf;
    } else {
        shown = std::to_string(fallback);
    }
    kLog.Warning("settings: {} must be a positive number; using {}", key, shown);
    return static_cast<Value>(fallback);
}

}  // namespace

engine::Download::Options DownloadLimits() {
    engine::Download::Options o;
    o.connectTimeout = Positive("download.connect_timeout", o.connectTimeout);
    o.stallTimeout = Positive("download.stall_timeout", o.stallTimeout);
    o.lowSpeedLimit = Positive("download.low_speed_limit", o.lowSpeedLimit);
    o.lowSpeedTime = Positive("download.low_speed_time", o.lowSpeedTime);
    o.deadline = Positive("download.deadline", o.deadline);
    o.caBundle = Settings::GetString("download.ca_bundle");
    return o;
}

void ApplyContentLimits() {
    engine::Download::SetDefaultOptions(DownloadLimits());
    // Capped while still a long, so the narrowing to int cannot overflow: 5000000 becomes 1048576.
    engine::json::SetMaxDepth(static_cast<int>(std::min<long>(
        Positive("content.json_max_depth", engine::json::kDefaultMaxDepth), 1 << 20)));
    engine::io::SetMaxEntryBytes(static_cast<uint64_t>(
        Positive("content.entry_max_bytes", static_cast<long>(engine::io::kDefaultMaxEntryBytes))));
}

TextContentLimits TextLimitsFromSettings() {
    return {Positive("content.label_max_chars", 20000),
            Positive("content.text_max_pixels", 16777216)};
}
