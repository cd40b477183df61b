/*
 * Turns a local path into a file URL and back. Encoding works byte by byte, and decoding cuts the
 * query first, so an encoded "?" in a name survives the round trip.
 */
#include "engine/io/FileUrl.h"

namespace engine::io {

namespace {

bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FileUrl(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file:///";
    out.reserve(out.size() + path.size());
    for (char ch : path) {
        // Unsigned, since a negative char would give a negative index into kHex.
        auto c = static_cast<unsigned char>(ch);
        if (Plain(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string LocalPathOfFileUrl(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.substr(0, kScheme.size()) == kScheme) url.remove_prefix(kScheme.size());
    // Must come before decoding: "/a%3Fb?v=2" gives "/a?b".
    if (size_t q = url.find('?'); q != std::string_view::npos) url = url.substr(0, q);
    size_t i = 0;
    while (i + 1 < url.size() && url[i] == '/' && url[i + 1] == '/') ++i;
    url.remove_prefix(i);
    std::string path;
    path.reserve(url.size());
    for (size_t k = 0; k < url.size(); ++k) {
        // An escape needs two hex digits after the "%": "%41" becomes "A", while "%4" at the end
        // and "%zz" stay as written.
        if (url[k] == '%' && k + 2 < url.size() && HexValue(url[k + 1]) >= 0 &&
            HexValue(url[k + 2]) >= 0) {
            path += static_cast<char>(HexValue(url[k + 1]) * 16 + HexValue(url[k + 2]));
            k += 2;
        } else {
            path += url[k];
        }
    }
    return path;
}

}  // namespace engine::io
