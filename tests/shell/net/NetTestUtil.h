/*
 * Converts between byte arrays and spaced hex text, so that tests can state messages readably, and
 * builds complete frames around a body.
 */
#pragma once
// Helpers of the link's tests: hex bytes, frames, and a capture of the platform log.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/LogCapture.h"

namespace nettest {

// Spaces are dropped before the digits are paired, so their placement does not matter. A single
// digit left over at the end is ignored.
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

// The header is five bytes: type, then length and command, each high byte first. The length
// includes the header, so a three-byte body gives 00 08, and a body may hold at most 65530 bytes.
inline std::vector<uint8_t> Frame(int16_t cmd, const std::vector<uint8_t>& body, uint8_t type = 1) {
    std::vector<uint8_t> f{
        type, static_cast<uint8_t>((body.size() + 5) >> 8), static_cast<uint8_t>(body.size() + 5),
        static_cast<uint8_t>(static_cast<uint16_t>(cmd) >> 8), static_cast<uint8_t>(cmd)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

using testsupport::LogCapture;

}  // namespace nettest
