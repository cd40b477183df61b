/*
 * Makes, reads and uses Ed25519 keys through OpenSSL's EVP layer, and builds signed release
 * statements on top of that. Signing and verifying both start from PEM text, which becomes a key,
 * then a digest context, and ends as base64 text or a yes/no answer. The statement writer lays out
 * a fixed body and signs those exact bytes; the reader walks the same lines in the same order and
 * verifies the bytes it walked over. Results reach the caller's output only on success, and
 * failures return false with a reason.
 */
#include "engine/io/Signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace engine::io {

namespace {

// One deleter serves four OpenSSL handle types: the pointer type held by the unique_ptr picks the
// overload, so each handle meets its own free function.
struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Bio = std::unique_ptr<BIO, Free>;

// Always returns false, so a caller can report and leave in one statement. The detail in brackets
// is the oldest error in this thread's OpenSSL queue, when there is one.
bool Fail(std::string* error, const std::string& what) {
    if (error) {
        unsigned long e = ERR_get_error();
        char buf[256] = {0};
        if (e) ERR_error_string_n(e, buf, sizeof buf);
        *error = e ? what + " (" + buf + ")" : what;
    }
    // Runs even when no error text is wanted; entries left in the queue would otherwise be
    // attached to a later, unrelated failure on this thread.
    ERR_clear_error();
    return false;
}

// The BIO reads the caller's characters in place, so `text` must outlive it.
Bio MemoryOf(std::string_view text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
// freed.
std::string Drain(BIO* b) {
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    return std::string(p, static_cast<size_t>(n));
}

// Null for text that does not parse and for a key of another type, such as RSA. A parse error
// stays in OpenSSL's queue, where the caller's Fail picks it up.
Key ReadKey(std::string_view pem, bool isPrivate) {
    Bio in = MemoryOf(pem);
    EVP_PKEY* k = isPrivate ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr)
                            : PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr);
    // Signing and verifying use fixed sizes for a 64-byte signature, so other key types must stop
    // here.
    if (k && EVP_PKEY_id(k) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(k);
        return nullptr;
    }
    return Key(k);
}

bool PublicPem(EVP_PKEY* k, std::string& out) {
    Bio b(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PUBKEY(b.get(), k)) return false;
    out = Drain(b.get());
    return true;
}

}  // namespace

// `out` changes only after both PEM texts have been produced: the private text waits in its BIO
// until the public one is written.
bool Ed25519Generate(KeyPair& out, std::string* error) {
    std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0)
        return Fail(error, "cannot make an Ed25519 key");
    Key k(raw);
    Bio priv(BIO_new(BIO_s_mem()));
    // With no cipher given, the private PEM is written unencrypted; ReadKey supplies no passphrase
    // either.
    if (!PEM_write_bio_PrivateKey(priv.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PublicPem(k.get(), out.publicPem))
        return Fail(error, "cannot write the key");
    out.privatePem = Drain(priv.get());
    return true;
}

bool Ed25519PublicOf(std::string_view privatePem, std::string& publicPem, std::string* error) {
    Key k = ReadKey(privatePem, true);
    if (!k) return Fail(error, "not an Ed25519 private key");
    if (!PublicPem(k.get(), publicPem)) return Fail(error, "cannot write the public key");
    return true;
}

bool Ed25519Sign(std::string_view privatePem, std::string_view message, std::string& signature,
                 std::string* error) {
    Key k = ReadKey(privatePem, true);
    if (!k) return Fail(error, "not an Ed25519 private key");
    std::unique_ptr<EVP_MD_CTX, Free> ctx(EVP_MD_CTX_new());
    unsigned char sig[64];
    size_t len = sizeof sig;
    // The digest argument stays null because Ed25519 does its own hashing. It also needs the whole
    // message in one call, so there is no Update step.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) <= 0 ||
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) <= 0)
        return Fail(error, "cannot sign");
    // 64 bytes make 22 groups of 4 characters, 88 in all, plus the terminating zero that
    // EVP_EncodeBlock adds: 89 of the 128.
    unsigned char b64[128];
    int n = EVP_EncodeBlock(b64, sig, static_cast<int>(len));
    signature.assign(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
    // WriteReleaseStatement relies on this line end to finish its last line.
    signature += "\n";
    return true;
}

bool Ed25519Verify(std::string_view publicPem, std::string_view message, std::string_view signature,
                   std::string* error) {
    Key k = ReadKey(publicPem, false);
    if (!k) return Fail(error, "the public key is not an Ed25519 key");
    size_t a = signature.find_first_not_of(" \t\r\n");
    size_t b = signature.find_last_not_of(" \t\r\n");
    std::string_view text =
        a == std::string_view::npos ? std::string_view() : signature.substr(a, b - a + 1);
    // 64 bytes are 88 base64 characters, the last two "=" padding.
    if (text.size() != 88) return Fail(error, "the signature is not 64 bytes in base64");
    // EVP_DecodeBlock counts padding as zero bytes: 88 characters give 88 / 4 * 3 = 66, of which
    // only the first 64 are the signature.
    unsigned char raw[66];
    int n = EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n != 66) return Fail(error, "the signature is not valid base64");
    std::unique_ptr<EVP_MD_CTX, Free> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) <= 0)
        return Fail(error, "cannot verify");
    // 1 means a match; a mismatch gives 0 and other errors may be negative, so the result must be
    // compared with 1 and not used as a truth value.
    int ok = EVP_DigestVerify(
        ctx.get(), raw, 64, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // ReadReleaseStatement compares against this exact text to reword it, so the two must change
    // together.
    if (ok != 1) return Fail(error, "the signature does not match the file list");
    ERR_clear_error();
    return true;
}

// Returns an empty string when hashing fails, which PlainValue rejects, so such a result cannot
// get into a release statement. Each byte gives its high half first: 0xa7 becomes "a7".
std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return "";
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

namespace {

// The line end belongs to the header, so a text starting "release 10" does not match.
constexpr std::string_view kReleaseHeader = "release 1\n";

// A blank or line break inside a value could pass for another field or line, so values must be
// single non-empty words.
bool PlainValue(std::string_view v) {
    return !v.empty() && v.find_first_of(" \t\r\n") == std::string_view::npos;
}

// Keys, order and spacing must agree with the `keys` table in ReadReleaseStatement; the signature
// covers exactly these bytes.
std::string ReleaseBody(const ReleaseStatement& r) {
    return std::string(kReleaseHeader) + "os " + r.os + "\nversion " + r.version +
           "\nlist-sha256 " + r.listSha256 + "\n";
}

}  // namespace

bool WriteReleaseStatement(std::string_view privatePem, const ReleaseStatement& release,
                           std::string& text, std::string* error) {
    if (!PlainValue(release.os) || !PlainValue(release.version) ||
        !PlainValue(release.listSha256)) {
        if (error) *error = "a release statement's values are single words";
        return false;
    }
    std::string body = ReleaseBody(release);
    std::string signature;
    if (!Ed25519Sign(privatePem, body, signature, error)) return false;
    text = body + "signature " + signature;  // the signature text ends with its line end
    return true;
}

// The fields are parsed into a local statement first, and `out` receives them only after the
// signature over them has been verified.
bool ReadReleaseStatement(std::string_view publicPem, std::string_view text, ReleaseStatement& out,
                          std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (text.substr(0, kReleaseHeader.size()) != kReleaseHeader)
        return fail("not a release statement (it does not begin with \"release 1\")");
    ReleaseStatement r;
    // Parallel to `keys`: the same index names a field and its line prefix.
    std::string* fields[] = {&r.os, &r.version, &r.listSha256};
    const char* keys[] = {"os ", "version ", "list-sha256 "};
    size_t at = kReleaseHeader.size();
    for (int i = 0; i < 3; ++i) {
        // `at` is the start of the current line. For "release 1\nos linux\n" it begins at 10, the
        // line end is found at 18, "linux" is left after the key, and the next line starts at 19.
        // A line without an end is refused, as is one ending in "\r\n", because the "\r" stays in
        // the value.
        size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? text.npos : end - at);
        std::string_view key = keys[i];
        if (end == std::string_view::npos || line.substr(0, key.size()) != key ||
            !PlainValue(line.substr(key.size())))
            return fail("the release statement has no \"" +
                        std::string(key.substr(0, key.size() - 1)) + "\" line where one belongs");
        fields[i]->assign(line.substr(key.size()));
        at = end + 1;
    }
    std::string_view rest = text.substr(at);
    constexpr std::string_view kSig = "signature ";
    if (rest.substr(0, kSig.size()) != kSig) return fail("the release statement is not signed");
    std::string why;
    // The signed part is everything before `at`, which now stands at the "signature" line. Blanks
    // after the signature are trimmed by Ed25519Verify; further text breaks its length check.
    if (!Ed25519Verify(publicPem, text.substr(0, at), rest.substr(kSig.size()), &why))
        return fail(why == "the signature does not match the file list"
                        ? "the signature does not match the release statement"
                        : why);
    out = std::move(r);
    return true;
}

}  // namespace engine::io
