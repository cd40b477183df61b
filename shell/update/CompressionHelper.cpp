/*
 * Unpacks gzip data that travels as text, and zip archives on disk. A compressed report passes
 * from UncompressText through the length check to UncompressString, which narrows its characters
 * to bytes and decompresses them. UnZipFile works apart from that path, streaming each entry into
 * its own atomic writer. The methods share no state.
 */
#include "shell/update/CompressionHelper.h"

#include <stdexcept>

#include "engine/files/Files.h"
#include "engine/io/Gzip.h"
#include "engine/io/ZipReader.h"
#include "shell/env/Logger.h"

std::vector<uint8_t> CompressionHelper::Compress(const std::vector<uint8_t>& bytesToCompress) {
    return engine::io::GzipCompress(bytesToCompress);
}

std::vector<uint8_t> CompressionHelper::Decompress(const std::vector<uint8_t>& compressedBytes) {
    return engine::io::GzipDecompress(compressedBytes.data(), compressedBytes.size(), 4096);
}

// The lead byte gives the sequence length and the top bits, and each continuation byte adds six
// more: C2 8B becomes (0x02 << 6) | 0x0B = 0x8B. Malformed input yields "?" and does not throw.
std::vector<uint8_t> CompressionHelper::Latin1Bytes(const std::string& utf8) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        unsigned cp;
        size_t len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4;
        } else {
            out.push_back('?');
            ++i;
            continue;
        }
        // Checked before the continuation bytes are read, which would otherwise run past the end;
        // one "?" stands for the whole cut-off tail.
        if (i + len > n) {
            out.push_back('?');
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Steps over the lead byte alone, so the bytes after it are decoded afresh: C3 41 gives
        // "?" and then "A".
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<uint8_t>(cp) : static_cast<uint8_t>('?'));
        i += len;
    }
    return out;
}

std::string CompressionHelper::Latin1ToUtf8(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // Codes 0x80 to 0xFF need two bytes: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

size_t CompressionHelper::CharCount(const std::string& utf8) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are skipped, so each character counts once, by its lead byte.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string CompressionHelper::UncompressString(const std::string& strCompressed) {
    // Stream bytes above 0x7F take two bytes in the UTF-8 text, so they must be narrowed before
    // decompression.
    std::vector<uint8_t> plain = Decompress(Latin1Bytes(strCompressed));
    return std::string(plain.begin(), plain.end());
}

void CompressionHelper::UnZipFile(const std::string& filePath) {
    if (!engine::io::FileExists(filePath)) return;
    engine::io::ZipReader zip;
    std::string error;
    if (!zip.Open(filePath, &error)) throw std::runtime_error(error);
    const std::string dir = engine::io::ParentOf(filePath);
    engine::io::ZipReader::Entry entry;
    std::vector<char> buf(2048);
    while (zip.Next(entry)) {
        size_t slash = entry.name.find_last_of('/');
        std::string folder = slash == std::string::npos ? "" : entry.name.substr(0, slash);
        std::string file = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        Logger::Log(entry.name + " ,文件夹：" + folder + "，文件名：" + file);
        // A name ending in a slash, such as "a/", is a folder entry with nothing to write.
        if (file.empty()) continue;
        auto target = engine::io::SafeJoin(dir, entry.name);
        if (!target) continue;  // would land outside the archive's folder
        engine::io::AtomicFileWriter out;
        if (!out.Open(*target, &error)) throw std::runtime_error(error);
        for (;;) {
            int64_t n = zip.Read(buf.data(), buf.size());
            // Entries committed before a failure stay on disk.
            if (n < 0) throw std::runtime_error(zip.error());
            if (n == 0) break;
            // A failed write sticks to the writer: Commit() below reports it.
            if (!out.Write(buf.data(), static_cast<size_t>(n))) break;
        }
        if (!out.Commit(&error)) throw std::runtime_error(error);
        Logger::Log("写入文件：" + *target);
    }
    // The loop ends the same way after the last entry and on a damaged archive; only the error
    // text tells them apart.
    if (!zip.error().empty()) throw std::runtime_error(zip.error());
}

std::string FightToLua::UncompressText(const std::string& str, bool isCompress) {
    if (!isCompress) return str;
    Logger::Log("fight report uncompress :" + str);
    // Counts characters, not bytes: three characters above 0x7F fill six bytes and still return
    // empty text without reaching the decompressor.
    if (CompressionHelper::CharCount(str) > 3) return CompressionHelper::UncompressString(str);
    return "";
}
