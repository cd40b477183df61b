/*
 * Reads byte strings one UTF-8 sequence at a time to copy, check or convert them. The three
 * readers of UTF-8 share one strict decoder, which either accepts a whole sequence or says how
 * many bytes to skip, so their loops always move forward and end. The appending functions add to
 * the caller's string and keep what it already holds.
 */
#include "shell/net/Utf8.h"

namespace netutf8 {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at p (0 when ill-formed) and, for an ill-formed
// one, how many bytes form its maximal subpart (at least 1).
size_t Sequence(const uint8_t* p, size_t n, size_t& subpart, uint32_t& cp) {
    uint8_t b = p[0];
    subpart = 1;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    // Only the first continuation byte has a narrowed range. The raised lower bounds for E0 and F0
    // shut out overlong forms, ED stops at 9F to shut out surrogates, and F4 stops at 8F to keep
    // the code point within U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        // Input that ends inside a sequence is ill-formed too, and its subpart covers all the
        // bytes that were left.
        if (i >= n) return 0;
        uint8_t c = p[i];
        if (c < lo || c > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
        // For E2 82 41 the third byte fails with subpart at 2, so the caller skips E2 82 and reads
        // 41 afresh as "A".
        subpart = i + 1;
    }
    return len;
}

void AppendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // E9 gives C3 (C0 | 3) and then A9 (80 | 29).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void AppendSanitized(std::string& out, const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && p[run] < 0x80) ++run;
        if (run > i) {
            out.append(reinterpret_cast<const char*>(p + i), run - i);
            i = run;
            if (i == n) break;
        }
        size_t subpart;
        uint32_t cp;
        size_t len = Sequence(p + i, n - i, subpart, cp);
        if (len) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out += kReplacement;
            i += subpart;
        }
    }
}

bool IsValid(std::string_view text) {
    auto p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t subpart;
        uint32_t cp;
        size_t len = Sequence(p + i, n - i, subpart, cp);
        if (!len) return false;
        i += len;
    }
    return true;
}

void AppendLatin1(std::string& out, std::string_view text) {
    auto p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t subpart;
        uint32_t cp;
        size_t len = Sequence(p + i, n - i, subpart, cp);
        if (len) {
            // U+00E9 becomes the single byte E9, while U+20AC is above FF and becomes "?".
            out += cp <= 0xFF ? static_cast<char>(cp) : '?';
            i += len;
        } else {
            out += '?';
            i += subpart;
        }
    }
}

void AppendFromLatin1(std::string& out, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) AppendCodePoint(out, p[i]);
}

}  // namespace netutf8
