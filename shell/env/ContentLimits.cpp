#include "shell/env/ContentLimits.h"

#include <algorithm>
#include <string>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/io/ZipReader.h"
#include "shell/env/Settings.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Boot};
}  // namespace

namespace {

long Positive(const char* key, long fallback) {
    long v = Settings::GetInt(key);
    if (v > 0) return v;
    kLog.Warning("settings: {} must be a positive number; using {}", key, fallback);
    return fallback;
}

}  // namespace

engine::Download::Options DownloadLimits() {
    engine::Download::Options o;
    auto positive = [](const char* key, double& to) {
        double v = Settings::GetDouble(key);
        if (v > 0) to = v;
    };
    positive("download.connect_timeout", o.connectTimeout);
    positive("download.stall_timeout", o.stallTimeout);
    positive("download.low_speed_limit", o.lowSpeedLimit);
    positive("download.low_speed_time", o.lowSpeedTime);
    positive("download.deadline", o.deadline);
    o.caBundle = Settings::GetString("download.ca_bundle");
    return o;
}

void ApplyContentLimits() {
    engine::Download::SetDefaultOptions(DownloadLimits());
    engine::json::SetMaxDepth(static_cast<int>(std::min<long>(
        Positive("content.json_max_depth", engine::json::kDefaultMaxDepth), 1 << 20)));
    engine::io::SetMaxEntryBytes(static_cast<uint64_t>(
        Positive("content.entry_max_bytes", static_cast<long>(engine::io::kDefaultMaxEntryBytes))));
}

TextContentLimits TextLimitsFromSettings() {
    return {Positive("content.label_max_chars", 20000),
            Positive("content.text_max_pixels", 16777216)};
}
