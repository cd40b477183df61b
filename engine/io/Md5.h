#pragma once
// MD5 digests as 32 lower-case hexadecimal digits (OpenSSL).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::io {

std::string Md5Hex(const void* data, size_t size);
inline std::string Md5Hex(std::string_view text) { return Md5Hex(text.data(), text.size()); }
// nullopt when the file cannot be read.
std::optional<std::string> Md5File(const std::string& path, std::string* error = nullptr);
// Digest texts compared without regard to the case of the hex letters.
bool Md5Equal(std::string_view a, std::string_view b);

}  // namespace engine::io
