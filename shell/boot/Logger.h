#pragma once
// Switchable trace logger: silent unless `enable` is turned on (nothing in the shell does).

#include <string_view>

class Logger {
public:
    static inline bool enable = false;
    static void Log(std::string_view message);
    static void LogError(std::string_view message);
};
