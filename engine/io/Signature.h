#pragma once
// Ed25519 signatures of content files (OpenSSL EVP). Keys are PEM texts (PKCS#8 private key,
// SubjectPublicKeyInfo public key); a signature file holds the 64 signature bytes in base64
// on one line.

#include <string>
#include <string_view>

namespace engine::io {

struct KeyPair {
    std::string privatePem;
    std::string publicPem;
};
// A fresh key pair; false (with `error`) only when the library cannot make one.
[[nodiscard]] bool Ed25519Generate(KeyPair& out, std::string* error = nullptr);
// The public key of a private key.
[[nodiscard]] bool Ed25519PublicOf(std::string_view privatePem, std::string& publicPem,
                                   std::string* error = nullptr);
// The base64 signature text of `message`.
[[nodiscard]] bool Ed25519Sign(std::string_view privatePem, std::string_view message,
                               std::string& signature, std::string* error = nullptr);
// True when `signature` (base64, surrounding blanks and line ends ignored) is a valid
// signature of `message` by `publicPem`; otherwise false with the reason in `error`.
[[nodiscard]] bool Ed25519Verify(std::string_view publicPem, std::string_view message,
                                 std::string_view signature, std::string* error = nullptr);

// Lower-case hex SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

// The signed statement of one release of content, the file "release.txt" beside the file list:
// its OS folder, its version and the SHA-256 of the file list's exact bytes, signed as one
// text, so a genuine list cannot be served under another version. The text is
//     release 1\n os OS\n version V\n list-sha256 HEX\n signature BASE64\n
// (one "key value" per line, in this order), the signature covering every byte before the
// "signature" line.
inline constexpr const char* kReleaseStatementFile = "release.txt";
struct ReleaseStatement {
    std::string os;
    std::string version;
    std::string listSha256;
};
[[nodiscard]] bool WriteReleaseStatement(std::string_view privatePem,
                                         const ReleaseStatement& release, std::string& text,
                                         std::string* error = nullptr);
// True when `text` is a well-formed statement signed by `publicPem`; `out` then holds what it
// states. Otherwise false with the reason in `error`.
[[nodiscard]] bool ReadReleaseStatement(std::string_view publicPem, std::string_view text,
                                        ReleaseStatement& out, std::string* error = nullptr);

}  // namespace engine::io
