/*
 * Forwards messages to the core log channel at info level, errors included, while the shared
 * switch is on.
 */
#include "shell/env/Logger.h"

#include <string>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Core};
}  // namespace

void Logger::Log(std::string_view message) {
    if (enable) kLog.Info("[Log] {}", message);
}

void Logger::LogError(std::string_view message) {
    if (enable) kLog.Info("[Error] {}", message);
}
