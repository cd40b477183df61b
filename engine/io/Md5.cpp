/*
 * Computes MD5 digests through OpenSSL's EVP interface and returns them as hex text. Input can
 * come piece by piece through an Md5 object, as one buffer, or from a file read in 64 KiB blocks,
 * so a large file is never held in memory whole. These paths share one algorithm handle, resolved
 * on first use, and one hex formatter. Md5Equal compares the resulting texts.
 */
#include "engine/io/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace engine::io {

namespace {
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Writes the high half of each byte first: 0xAF gives 10 and 15, hence "af". A 16-byte digest
// becomes 32 characters.
std::string Hex(const unsigned char* d, unsigned n) {
    static const char* kDigits = "0123456789abcdef";
    std::string s(n * 2, '0');
    for (unsigned i = 0; i < n; ++i) {
        s[2 * i] = kDigits[d[i] >> 4];
        s[2 * i + 1] = kDigits[d[i] & 15];
    }
    return s;
}

// The MD5 implementation, looked up once: OpenSSL 3 otherwise resolves it on every digest,
// under a lock that threads hashing many small files queue on.
const EVP_MD* Md5Method() {
    static const EVP_MD* md = [] {
        // The fetched handle is kept for the life of the process and never freed, so contexts may
        // refer to it at any time. If the fetch fails, EVP_md5() takes its place.
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched ? fetched : EVP_md5();
    }();
    return md;
}
}  // namespace

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), Md5Method(), nullptr);
}

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5::Update(const void* data, size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string Md5::Final() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    auto* c = static_cast<EVP_MD_CTX*>(ctx_);
    EVP_DigestFinal_ex(c, d, &n);
    // A finalised context takes no more data until it is initialised again; doing it here lets the
    // next Update() start a fresh digest.
    EVP_DigestInit_ex(c, Md5Method(), nullptr);
    return Hex(d, n);
}

std::string Md5Hex(const void* data, size_t size) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data, size, d, &n, Md5Method(), nullptr);
    return Hex(d, n);
}

std::optional<std::string> Md5File(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), Md5Method(), nullptr);
    unsigned char buf[1 << 16];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            // A signal interrupted the read before any data came, so the same read is tried again.
            if (errno == EINTR) continue;
            if (error) *error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (r == 0) break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(r));
    }
    ::close(fd);
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx.get(), d, &n);
    return Hex(d, n);
}

bool Md5Equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds only A-Z, independent of locale: "AF" equals "af", while other characters must
        // match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace engine::io
