/*
 * Works out where packaged content and game data live by platform, hands network questions to
 * AppConst, and computes MD5 texts through OpenSSL. Both digest functions feed the same small
 * context wrapper, one with the whole string at once, the other with a file block by block.
 * ClearMemory only runs two hooks and skips one that is empty.
 */
#include "shell/boot/AppUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/core/Application.h"
#include "shell/boot/AppConst.h"

namespace {

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, so the bytes pass through as unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Owns one running digest and frees it on destruction. Hex ends the digest, so call it once, after
// the last Update.
struct Md5Ctx {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    Md5Ctx() { EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr); }
    void Update(const void* p, size_t n) { EVP_DigestUpdate(ctx.get(), p, n); }
    std::string Hex() {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx.get(), d, &n);
        static const char* kHex = "0123456789abcdef";
        std::string out;
        out.reserve(n * 2);
        // High half first: the byte 0xAF gives "a" and then "f", so a 16-byte MD5 becomes 32
        // digits.
        for (unsigned i = 0; i < n; ++i) {
            out.push_back(kHex[d[i] >> 4]);
            out.push_back(kHex[d[i] & 15]);
        }
        return out;
    }
};

}  // namespace

std::string AppUtil::AppContentPath() {
    using engine::Application;
    using engine::RuntimePlatform;
    if (Application::platform == RuntimePlatform::Android)
        return "jar:file://" + Application::dataPath + "!/assets/";
    if (Application::platform == RuntimePlatform::IPhonePlayer)
        return Application::dataPath + "/Raw/";
    return Application::dataPath + "/StreamingAssets/";
}

bool AppUtil::NetAvailable() { return AppConst::NetAvailable(); }
bool AppUtil::IsWifi() { return AppConst::IsWifi(); }

void AppUtil::ClearMemory() {
    if (unloadUnusedAssets) unloadUnusedAssets();
    if (luaFullGc) luaFullGc();
}

std::string AppUtil::DataPath() {
    using engine::Application;
    std::string game = Lower(AppConst::AppName);
    // The first match wins, so on a mobile platform DebugMode changes nothing.
    if (Application::isMobilePlatform()) return Application::persistentDataPath + "/" + game + "/";
    if (AppConst::DebugMode) return Application::dataPath + "/StreamingAssets/";
    if (Application::platform == engine::RuntimePlatform::OSXEditor) {
        const std::string& d = Application::dataPath;
        size_t slash = d.rfind('/');
        return d.substr(0, slash == std::string::npos ? 0 : slash + 1) + game + "/";
    }
    return "c:/" + game + "/";
}

std::string AppUtil::Md5(const std::string& source) {
    Md5Ctx md5;
    md5.Update(source.data(), source.size());
    return md5.Hex();
}

std::string AppUtil::Md5file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("md5file() fail, error:Could not find file \"" + file + "\"");
    Md5Ctx md5;
    char buf[64 * 1024];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually stops short and fails the stream; gcount still tells how many
        // bytes arrived, so they are hashed before the loop ends.
        if (in.gcount() > 0) md5.Update(buf, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end also fails the stream, so only bad() counts as a read error here.
    if (in.bad()) throw std::runtime_error("md5file() fail, error:" + std::string(std::strerror(errno)));
    return md5.Hex();
}
