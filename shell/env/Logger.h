#pragma once
// Switchable trace logger: silent unless `enable` is turned on (nothing in the shell does).

#include <atomic>
#include <string_view>

class Logger {
public:
    // Read by the network I/O thread too.
    static inline std::atomic<bool> enable{false};
    static void Log(std::string_view message);
    static void LogError(std::string_view message);
};
