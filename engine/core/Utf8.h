#pragma once
// Well-formed UTF-8, for text that leaves the engine in JSON (traces, scene dumps, the debugger's
// messages): every reader of those formats rejects a document with stray bytes in it.

#include <cstddef>
#include <string_view>

namespace engine {

// Length in bytes of the well-formed UTF-8 sequence at s[i]; 0 when the bytes there are not one
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF).
inline size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c < 0xF0 ? 3 : 0) : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    unsigned char next = b(i + 1);
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0)) return 0;
    if ((c == 0xF0 && next < 0x90) || (c == 0xF4 && next >= 0x90)) return 0;
    return n;
}

}  // namespace engine
