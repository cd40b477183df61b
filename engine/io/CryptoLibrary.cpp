// libcrypto (OpenSSL 3), opened on its first call (LazyLibrary.h): digests and signatures are
// needed by updates and packed content, not by every launch, and the library is large. Without
// it every call fails as OpenSSL reports a failure (0, null), and ERR_get_error reports nothing.

#include <cstdio>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "engine/files/LazyLibrary.h"

namespace {

// The run-time name of OpenSSL 3's libcrypto (libssl3 on Debian).
constexpr const char* kLibrary = "libcrypto.so.3";

// The one handle that the forwarders below share. Going through a function rather than a global
// variable puts off the opening until a first call needs it, and avoids depending on the order in
// which globals are initialised.
void* Crypto() {
    // A function-local static is initialised once, even if several threads make the first call
    // together. The result is kept whatever it is, so a failed opening is not tried again in this
    // process.
    static void* lib = engine::lazy::Open(kLibrary);
    return lib;
}

}  // namespace

// PARAMS and ARGS carry their own parentheses so that their commas stay inside one macro argument;
// ARGS must repeat the parameter names in the same order. FAIL is what the caller gets without the
// library, so it has to be a value that OpenSSL's callers take as failure: null for pointers, 0
// for most status results, but -1 for the two Base64 calls, where 0 can be a valid length
// (encoding no bytes gives 0). For functions without a result it is void(), an expression of type
// void.
#define FORWARD(RET, NAME, PARAMS, ARGS, FAIL) LAZY_FORWARD(Crypto, RET, NAME, PARAMS, ARGS, FAIL)

// Digests.
FORWARD(const EVP_MD*, EVP_md5, (), (), nullptr)
FORWARD(const EVP_MD*, EVP_sha256, (), (), nullptr)
FORWARD(EVP_MD*, EVP_MD_fetch, (OSSL_LIB_CTX * ctx, const char* algorithm, const char* properties),
        (ctx, algorithm, properties), nullptr)
FORWARD(EVP_MD_CTX*, EVP_MD_CTX_new, (), (), nullptr)
FORWARD(void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx), void())
FORWARD(int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl),
        (ctx, type, impl), 0)
FORWARD(int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt), 0)
FORWARD(int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s),
        (ctx, md, s), 0)
FORWARD(int, EVP_Digest,
        (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
         ENGINE* impl),
        (data, count, md, size, type, impl), 0)

// Signatures and keys.
FORWARD(int, EVP_DigestSignInit,
        (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
        (ctx, pctx, type, e, pkey), 0)
FORWARD(int, EVP_DigestSign,
        (EVP_MD_CTX * ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs,
         size_t tbslen),
        (ctx, sigret, siglen, tbs, tbslen), 0)
FORWARD(int, EVP_DigestVerifyInit,
        (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
        (ctx, pctx, type, e, pkey), 0)
FORWARD(int, EVP_DigestVerify,
        (EVP_MD_CTX * ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs,
         size_t tbslen),
        (ctx, sigret, siglen, tbs, tbslen), 0)
FORWARD(EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int id, ENGINE* e), (id, e), nullptr)
FORWARD(void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * ctx), (ctx), void())
FORWARD(int, EVP_PKEY_keygen_init, (EVP_PKEY_CTX * ctx), (ctx), 0)
FORWARD(int, EVP_PKEY_keygen, (EVP_PKEY_CTX * ctx, EVP_PKEY** ppkey), (ctx, ppkey), 0)
FORWARD(int, EVP_PKEY_get_id, (const EVP_PKEY* pkey), (pkey), 0)
FORWARD(void, EVP_PKEY_free, (EVP_PKEY * pkey), (pkey), void())
FORWARD(EVP_PKEY*, PEM_read_bio_PUBKEY, (BIO * bp, EVP_PKEY** x, pem_password_cb* cb, void* u),
        (bp, x, cb, u), nullptr)
FORWARD(EVP_PKEY*, PEM_read_bio_PrivateKey, (BIO * bp, EVP_PKEY** x, pem_password_cb* cb, void* u),
        (bp, x, cb, u), nullptr)
FORWARD(int, PEM_write_bio_PUBKEY, (BIO * bp, const EVP_PKEY* x), (bp, x), 0)
FORWARD(int, PEM_write_bio_PrivateKey,
        (BIO * bp, const EVP_PKEY* x, const EVP_CIPHER* enc, const unsigned char* kstr, int klen,
         pem_password_cb* cb, void* u),
        (bp, x, enc, kstr, klen, cb, u), 0)

// Base64.
FORWARD(int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n), -1)
FORWARD(int, EVP_DecodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n), -1)

// Memory streams.
FORWARD(const BIO_METHOD*, BIO_s_mem, (), (), nullptr)
FORWARD(BIO*, BIO_new, (const BIO_METHOD* type), (type), nullptr)
FORWARD(BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len), nullptr)
FORWARD(long, BIO_ctrl, (BIO * bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg), 0)
FORWARD(int, BIO_free, (BIO * a), (a), 0)

// Errors.
FORWARD(unsigned long, ERR_get_error, (), (), 0)
FORWARD(void, ERR_clear_error, (), (), void())
extern "C" void ERR_error_string_n(unsigned long e, char* buf, size_t len) {
    // Written out by hand because its failure is a message in the caller's buffer, not a returned
    // value. The symbol is looked up through the library's handle, as the plain name would mean
    // this very function and recurse. decltype takes the pointer's type from OpenSSL's header, so
    // the two cannot drift apart. The lookup happens once.
    static const auto fn = reinterpret_cast<decltype(&::ERR_error_string_n)>(
        engine::lazy::Symbol(Crypto(), "ERR_error_string_n"));
    // The fallback writes only when there is room for at least the terminator. snprintf cuts the
    // message to fit: with len 8 the buffer holds "libcryp" and the closing zero.
    if (fn) fn(e, buf, len);
    else if (buf && len) std::snprintf(buf, len, "libcrypto could not be opened");
}
