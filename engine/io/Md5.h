#pragma once
// MD5 digests as 32 lower-case hexadecimal digits (OpenSSL).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::io {

// A digest fed piece by piece (a download hashed while it arrives).
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Update(const void* data, size_t size);
    // The hex digest; the object is reset for a new input.
    std::string Final();

private:
    void* ctx_;
};

std::string Md5Hex(const void* data, size_t size);
inline std::string Md5Hex(std::string_view text) { return Md5Hex(text.data(), text.size()); }
// nullopt when the file cannot be read.
[[nodiscard]] std::optional<std::string> Md5File(const std::string& path,
                                                 std::string* error = nullptr);
// Digest texts compared without regard to the case of the hex letters.
bool Md5Equal(std::string_view a, std::string_view b);

}  // namespace engine::io
