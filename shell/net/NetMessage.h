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
    void WriteString(std::string_view str) {
        auto p = reinterpret_cast<const uint8_t*>(str.data());
        if (str.size() <= 0xFFFF && IsAscii(p, str.size())) {
            WriteShort(static_cast<int16_t>(static_cast<uint16_t>(str.size())));
            _ms->Write(p, str.size());
            return;
        }
        WriteStringSlow(str);
    }
    // ISO-8859-1 ("?" for characters it lacks) with its byte count in front; same limit.
    void WriteString2(std::string_view str);

    uint8_t ReadByte() {
        if (const uint8_t* p = _ms->TryTake(1)) return *p;
        return ByteFailed();
    }
    bool ReadBool() {
        if (const uint8_t* p = _ms->TryTake(1)) return *p != 0;
        return BoolFailed();
    }
    int16_t ReadShort() {
        if (const uint8_t* p = _ms->TryTake(2)) return static_cast<int16_t>(LoadBE<uint16_t>(p));
        return ShortFailed();
    }
    int16_t ReadShort(const std::vector<uint8_t>& bytes, int startIndex);
    uint16_t ReadUShort();
    uint16_t ReadUShort(const std::vector<uint8_t>& bytes, int startIndex);
    int32_t ReadInt() {
        if (const uint8_t* p = _ms->TryTake(4)) return static_cast<int32_t>(LoadBE<uint32_t>(p));
        return IntFailed();
    }
    int64_t ReadLong() {
        if (const uint8_t* p = _ms->TryTake(8)) return static_cast<int64_t>(LoadBE<uint64_t>(p));
        return LongFailed();
    }
    // The next `len` bytes, or fewer when the stream ends first; a negative length raises.
    std::vector<uint8_t> ReadBytes(int len);
    std::string ReadString() {
        // Plain ASCII, the usual text of the protocol, needs no decoding.
        size_t at = _ms->Position();
        if (const uint8_t* q = _ms->TryTake(2)) {
            size_t n = LoadBE<uint16_t>(q);
            if (const uint8_t* p = _ms->TryTake(n); p && IsAscii(p, n))
                return std::string(reinterpret_cast<const char*>(p), n);
            _ms->SetPosition(at);
        }
        return ReadStringSlow();
    }
    std::string ReadString2();
    // Everything from the position to the end, as UTF-8.
    std::string ReadString3();

    // The bytes reversed on a little-endian host (where the stream's order differs from the
    // host's), a plain copy on a big-endian one; `bytes` itself is never changed.
    static std::vector<uint8_t> ReserveArray(const std::vector<uint8_t>& bytes);

private:
    template <class U>
    void WriteBE(U v) {
        uint8_t* b = _ms->Claim(sizeof(U));
        for (size_t i = 0; i < sizeof(U); ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
    }
    template <class U>
    static U LoadBE(const uint8_t* p) {
        U v = 0;
        for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | p[i]);
        return v;
    }
    static bool IsAscii(const uint8_t* p, size_t n) {
        uint8_t any = 0;
        for (size_t i = 0; i < n; ++i) any |= p[i];
        return any < 0x80;
    }
    // Advances over up to n bytes and points at them (valid until the next write).
    const uint8_t* Take(size_t n, size_t& got) {
        got = std::min(n, _ms->Remaining());
        const uint8_t* p = _ms->buffer().data() + _ms->Position();
        _ms->SetPosition(_ms->Position() + got);
        return p;
    }
    // The failures read what is left, as a short read does, and log it.
    uint8_t ByteFailed();
    bool BoolFailed();
    int16_t ShortFailed();
    int32_t IntFailed();
    int64_t LongFailed();
    std::string ReadStringSlow();
    void WriteStringSlow(std::string_view str);
    uint16_t ReadPrefix();  // raises when the two bytes are not there
    void WritePrefixed(const std::string& encoded);

    std::shared_ptr<engine::MemoryStream> _ms;
};
