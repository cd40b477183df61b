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
bool Ed25519Generate(KeyPair& out, std::string* error = nullptr);
// The public key of a private key.
bool Ed25519PublicOf(std::string_view privatePem, std::string& publicPem,
                     std::string* error = nullptr);
// The base64 signature text of `message`.
bool Ed25519Sign(std::string_view privatePem, std::string_view message, std::string& signature,
                 std::string* error = nullptr);
// True when `signature` (base64, surrounding blanks and line ends ignored) is a valid
// signature of `message` by `publicPem`; otherwise false with the reason in `error`.
bool Ed25519Verify(std::string_view publicPem, std::string_view message, std::string_view signature,
                   std::string* error = nullptr);

}  // namespace engine::io
