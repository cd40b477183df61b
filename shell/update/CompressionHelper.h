#pragma once
// GZIP over byte arrays, compressed texts carried in strings (battle reports), and the
// extraction of an archive the scripts stored.

#include <cstdint>
#include <string>
#include <vector>

class CompressionHelper {
public:
    static std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytesToCompress);
    // Throws engine::io::GzipError on a damaged stream.
    static std::vector<uint8_t> Decompress(const std::vector<uint8_t>& compressedBytes);
    // `strCompressed` is UTF-8 text whose characters are the bytes of a GZIP stream (one
    // character per byte, codes 0 to 255); the result is the decompressed UTF-8 text.
    static std::string UncompressString(const std::string& strCompressed);
    // Extracts the archive beside itself; a missing file does nothing, other failures throw.
    static void UnZipFile(const std::string& filePath);

    // ISO-8859-1 bytes of UTF-8 text ("?" for a character above 255) and back.
    static std::vector<uint8_t> Latin1Bytes(const std::string& utf8);
    static std::string Latin1ToUtf8(const std::vector<uint8_t>& bytes);
    // Characters (code points) of UTF-8 text.
    static size_t CharCount(const std::string& utf8);
};

class FightToLua {
public:
    // Reads one string from the message body; decodes it when `isCompress` is set.
    // `playFight` has no effect.
    template <typename Message>
    static std::string UncompressString(Message& msg, bool isCompress, bool playFight) {
        return UncompressText(msg.ReadString(), isCompress);
    }
    static std::string UncompressText(const std::string& str, bool isCompress);
};
