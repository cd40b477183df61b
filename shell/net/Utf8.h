#pragma once
// Text conversions of the message codec. Strings are UTF-8 in memory; invalid sequences become
// U+FFFD, one replacement per maximal ill-formed subpart, as decoders of the server side do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netutf8 {

// Appends the bytes as valid UTF-8.
void AppendSanitized(std::string& out, const uint8_t* p, size_t n);
// Appends one ISO-8859-1 byte per code point of `text` (UTF-8); "?" for what it cannot hold.
void AppendLatin1(std::string& out, std::string_view text);
// Appends the ISO-8859-1 bytes decoded to UTF-8 (each byte is the code point of its value).
void AppendFromLatin1(std::string& out, const uint8_t* p, size_t n);
// True when every byte sequence of `text` is well-formed UTF-8.
bool IsValid(std::string_view text);

}  // namespace netutf8
