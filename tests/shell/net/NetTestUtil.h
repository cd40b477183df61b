#pragma once
// Helpers of the link's tests: hex bytes, frames, and a capture of the platform log.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace nettest {

inline std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string d;
    for (char c : hex)
        if (c != ' ') d += c;
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline std::vector<uint8_t> Frame(int16_t cmd, const std::vector<uint8_t>& body, uint8_t type = 1) {
    std::vector<uint8_t> f{
        type, static_cast<uint8_t>((body.size() + 5) >> 8), static_cast<uint8_t>(body.size() + 5),
        static_cast<uint8_t>(static_cast<uint16_t>(cmd) >> 8), static_cast<uint8_t>(cmd)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// Collects every platform log line while alive.
class LogCapture {
public:
    LogCapture() {
        previous_ = engine::Log::SetCapture([this](engine::LogLevel, std::string_view text) {
            std::lock_guard lock(mu_);
            lines_.emplace_back(text);
        });
    }
    ~LogCapture() { engine::Log::SetCapture(previous_); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mu_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        lines_.clear();
    }
    bool Has(const std::string& prefix) {
        for (auto& l : lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
    engine::Log::Sink previous_;
};

}  // namespace nettest
