/*
 * Both methods check the switch first and write at Info level, differing only in prefix.
 */
#include "shell/env/Logger.h"

#include <string>

#include "engine/core/Log.h"

void Logger::Log(std::string_view message) {
    if (enable) engine::Log::Info("[Log] " + std::string(message));
}

void Logger::LogError(std::string_view message) {
    if (enable) engine::Log::Info("[Error] " + std::string(message));
}
