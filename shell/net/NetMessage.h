#pragma once
// A message body: fields in the server's byte order (big-endian numbers, one-byte booleans,
// strings with an unsigned 16-bit byte count) over one engine::MemoryStream whose single
// position is shared by reads and writes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/MemoryStream.h"
#include "shell/net/NetError.h"

class NetMessage {
public:
    // A new empty growable stream, position 0.
    NetMessage();
    // Works on `ms` as it is, at its current position; the stream is shared, never copied.
    explicit NetMessage(std::shared_ptr<engine::MemoryStream> ms);

    const std::shared_ptr<engine::MemoryStream>& memStream() const { return _ms; }
    // Every byte of the stream, whatever the position.
    std::vector<uint8_t> ToArray() const { return _ms->ToArray(); }

    void WriteByte(uint8_t bt) { _ms->WriteByte(bt); }
    void WriteBool(bool value) { _ms->WriteByte(value ? 1 : 0); }
    // (A write past the end of a fixed-size stream raises std::length_error.)
    void WriteShort(int16_t value) { WriteBE(static_cast<uint16_t>(value)); }
    void WriteInt(int32_t value) { WriteBE(static_cast<uint32_t>(value)); }
    void WriteLong(int64_t value) { WriteBE(static_cast<uint64_t>(value)); }
    void WriteBytes(const std::vector<uint8_t>& arr) { _ms->Write(arr.data(), arr.size()); }
    void WriteBytes(const uint8_t* p, size_t n) { _ms->Write(p, n); }
    // UTF-8 with its byte count in front. More than 65535 encoded bytes cannot be carried by the
    // prefix: raises NetError and writes nothing.
    void WriteString(std::string_view str);
    // ISO-8859-1 ("?" for characters it lacks) with its byte count in front; same limit.
    void WriteString2(std::string_view str);

    uint8_t ReadByte();
    bool ReadBool();
    int16_t ReadShort() {
        uint8_t b[2];
        if (size_t got = _ms->Read(b, 2); got != 2) return ShortFailed(got);
        return static_cast<int16_t>((b[0] << 8) | b[1]);
    }
    int16_t ReadShort(const std::vector<uint8_t>& bytes, int startIndex);
    uint16_t ReadUShort();
    uint16_t ReadUShort(const std::vector<uint8_t>& bytes, int startIndex);
    int32_t ReadInt() {
        uint8_t b[4];
        if (size_t got = _ms->Read(b, 4); got != 4) return IntFailed(got);
        return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
                                    (uint32_t(b[2]) << 8) | b[3]);
    }
    int64_t ReadLong() {
        uint8_t b[8];
        if (size_t got = _ms->Read(b, 8); got != 8) return LongFailed(got);
        uint64_t v = 0;
        for (uint8_t c : b) v = (v << 8) | c;
        return static_cast<int64_t>(v);
    }
    // The next `len` bytes, or fewer when the stream ends first; a negative length raises.
    std::vector<uint8_t> ReadBytes(int len);
    std::string ReadString();
    std::string ReadString2();
    // Everything from the position to the end, as UTF-8.
    std::string ReadString3();

    // The bytes reversed on a little-endian host (where the stream's order differs from the
    // host's), a plain copy on a big-endian one; `bytes` itself is never changed.
    static std::vector<uint8_t> ReserveArray(const std::vector<uint8_t>& bytes);

private:
    template <class U>
    void WriteBE(U v) {
        uint8_t b[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
        _ms->Write(b, sizeof(U));
    }
    // Advances over up to n bytes and points at them (valid until the next write).
    const uint8_t* Take(size_t n, size_t& got) {
        got = std::min(n, _ms->Remaining());
        const uint8_t* p = _ms->buffer().data() + _ms->Position();
        _ms->SetPosition(_ms->Position() + got);
        return p;
    }
    int16_t ShortFailed(size_t got);
    int32_t IntFailed(size_t got);
    int64_t LongFailed(size_t got);
    uint16_t ReadPrefix();  // raises when the two bytes are not there
    void WritePrefixed(const std::string& encoded);

    std::shared_ptr<engine::MemoryStream> _ms;
};
