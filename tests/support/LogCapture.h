#pragma once
// Captures the platform log for the life of the object: every line with its level, thread-safe
// (download workers log too), the platform log quiet unless asked otherwise. The previous
// capture comes back at the end.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"

namespace testsupport {

class LogCapture {
public:
    struct Line {
        engine::LogLevel level;
        std::string text;
    };

    explicit LogCapture(bool quiet = true) : quiet_(quiet) {
        previous_ = engine::Log::SetCapture([this](engine::LogLevel l, std::string_view t) {
            std::lock_guard lock(mu_);
            lines_.push_back({l, std::string(t)});
        });
        if (quiet_) engine::Log::SetQuiet(true);
    }
    ~LogCapture() {
        engine::Log::SetCapture(previous_);
        if (quiet_) engine::Log::SetQuiet(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether a line holding `part` was logged (at `level` only, when given).
    bool Logged(std::string_view part) const { return Count(part) > 0; }
    bool Logged(engine::LogLevel level, std::string_view part) const {
        std::lock_guard lock(mu_);
        for (auto& l : lines_)
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        return false;
    }
    size_t Count(std::string_view part = {}) const {
        std::lock_guard lock(mu_);
        size_t n = 0;
        for (auto& l : lines_) n += l.text.find(part) != std::string::npos;
        return n;
    }
    // The texts, in order (of one level only, when given).
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (auto& l : lines_) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> Texts(engine::LogLevel level) const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.level == level) out.push_back(l.text);
        return out;
    }
    // "<level letter> <text>" per line, as the platform log writes them.
    std::vector<std::string> Formatted() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (auto& l : lines_)
            out.push_back(std::string(1, engine::LevelLetter(l.level)) + " " + l.text);
        return out;
    }
    void Clear() {
        std::lock_guard lock(mu_);
        lines_.clear();
    }

private:
    bool quiet_;
    mutable std::mutex mu_;
    std::vector<Line> lines_;
    engine::Log::Sink previous_;
};

}  // namespace testsupport
