#pragma once
// A fatal start-up condition (scripts did not start, a tip that ends the launch). The launch
// stays where it is; a headless run reports the line again as its last and exits non-zero.

#include <string>

class StartupStatus {
public:
    static void Fail(const std::string& line);
    static bool Failed() { return !failure_.empty(); }
    static const std::string& Failure() { return failure_; }
    static void Reset() { failure_.clear(); }

private:
    static inline std::string failure_;
};
