/*
 * Holds the slower half of the message codec: string conversion, reads from plain arrays, and the
 * failure paths behind the inline readers. Failures come in two kinds: the fixed-width stream
 * readers other than ReadUShort log and return zero or false, while a missing length prefix raises
 * NetError unless the caller catches it. Stream reads move the one shared position, so a failed
 * read also affects the reads after it.
 */
#include "shell/net/NetMessage.h"

#include <bit>

#include "engine/core/Log.h"
#include "shell/net/Utf8.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

namespace {

std::string EndOfStream(size_t wanted, size_t got) {
    return "end of stream: " + std::to_string(wanted) + " bytes wanted, " + std::to_string(got) +
           " left";
}

std::string OutOfRange(int startIndex, size_t size) {
    return "index out of range: start index " + std::to_string(startIndex) +
           " needs 2 bytes of an array of " + std::to_string(size);
}

bool PairInRange(const std::vector<uint8_t>& bytes, int startIndex) {
    // The sign test must come first: -1 cast to size_t and increased by 1 wraps to 0 and would
    // pass for a non-empty array. With 4 bytes, start 2 passes (3 < 4) and start 3 does not.
    return startIndex >= 0 && static_cast<size_t>(startIndex) + 1 < bytes.size();
}

}  // namespace

NetMessage::NetMessage() : _ms(std::make_shared<engine::MemoryStream>()) {}

NetMessage::NetMessage(std::shared_ptr<engine::MemoryStream> ms) : _ms(std::move(ms)) {
    // The other methods dereference _ms untested, so null becomes an empty stream.
    if (!_ms) _ms = std::make_shared<engine::MemoryStream>();
}

void NetMessage::WritePrefixed(const std::string& encoded) {
    if (encoded.size() > 0xFFFF)
        throw NetError("string of " + std::to_string(encoded.size()) +
                       " encoded bytes does not fit its 16-bit length prefix (at most 65535)");
    // The casts keep the bit pattern: 40000 becomes -25536 as int16_t and is still written as 9C
    // 40.
    WriteShort(static_cast<int16_t>(static_cast<uint16_t>(encoded.size())));
    _ms->Write(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
}

void NetMessage::WriteStringSlow(std::string_view str) {
    // Valid text is written from the caller's bytes without a copy; only invalid text pays for a
    // second string.
    if (netutf8::IsValid(str)) {
        if (str.size() > 0xFFFF) WritePrefixed(std::string(str));  // raises
        WriteShort(static_cast<int16_t>(static_cast<uint16_t>(str.size())));
        _ms->Write(reinterpret_cast<const uint8_t*>(str.data()), str.size());
        return;
    }
    std::string encoded;
    netutf8::AppendSanitized(encoded, reinterpret_cast<const uint8_t*>(str.data()), str.size());
    // The limit applies to the sanitized bytes, since those are what the prefix counts.
    WritePrefixed(encoded);
}

void NetMessage::WriteString2(std::string_view str) {
    std::string encoded;
    netutf8::AppendLatin1(encoded, str);
    WritePrefixed(encoded);
}

uint8_t NetMessage::ByteFailed() {
    // A failed one-byte take means nothing is left, hence the fixed 0.
    kLog.Info(EndOfStream(1, 0));
    return 0;
}

bool NetMessage::BoolFailed() {
    kLog.Info("read bool error:{}", EndOfStream(1, 0));
    return false;
}

int16_t NetMessage::ShortFailed() {
    uint8_t b[2];
    size_t got = _ms->Read(b, 2);
    kLog.Info("read short error:{}", EndOfStream(2, got));
    return 0;
}

int32_t NetMessage::IntFailed() {
    uint8_t b[4];
    // Uses up the leftover bytes: with 3 left they are all consumed, so a following ReadShort
    // fails too instead of decoding part of this field.
    size_t got = _ms->Read(b, 4);
    kLog.Info("read int error:{}", EndOfStream(4, got));
    return 0;
}

int64_t NetMessage::LongFailed() {
    uint8_t b[8];
    size_t got = _ms->Read(b, 8);
    kLog.Info("read long error:{}", EndOfStream(8, got));
    return 0;
}

int16_t NetMessage::ReadShort(const std::vector<uint8_t>& bytes, int startIndex) {
    if (!PairInRange(bytes, startIndex)) {
        kLog.Info("read short error:{}", OutOfRange(startIndex, bytes.size()));
        return 0;
    }
    // The bytes are combined as int and then narrowed, so FF FE gives 65534 and then -2.
    return static_cast<int16_t>((bytes[startIndex] << 8) | bytes[startIndex + 1]);
}

uint16_t NetMessage::ReadPrefix() {
    uint8_t b[2];
    // A lone leftover byte is consumed before the raise.
    if (size_t got = _ms->Read(b, 2); got != 2) throw NetError(EndOfStream(2, got));
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint16_t NetMessage::ReadUShort() { return ReadPrefix(); }

uint16_t NetMessage::ReadUShort(const std::vector<uint8_t>& bytes, int startIndex) {
    if (!PairInRange(bytes, startIndex)) throw NetError(OutOfRange(startIndex, bytes.size()));
    return static_cast<uint16_t>((bytes[startIndex] << 8) | bytes[startIndex + 1]);
}

std::vector<uint8_t> NetMessage::ReadBytes(int len) {
    // Checked before the cast, which would turn -1 into a huge count and return the whole rest of
    // the stream.
    if (len < 0) throw NetError("byte count must not be negative: " + std::to_string(len));
    size_t got;
    const uint8_t* p = Take(static_cast<size_t>(len), got);
    return {p, p + got};
}

std::string NetMessage::ReadStringSlow() {
    uint16_t n;
    try {
        // ReadString has put the position back, so the prefix is read again here.
        n = ReadPrefix();
    } catch (const NetError& e) {
        kLog.Info("read string error:{}", e.what());
        return {};
    }
    size_t got;
    // A prefix of 10 with 4 bytes left yields those 4 without an error.
    const uint8_t* p = Take(n, got);
    std::string out;
    netutf8::AppendSanitized(out, p, got);
    return out;
}

std::string NetMessage::ReadString2() {
    // Unlike ReadString, a missing prefix raises here, while a short body still gives a shorter
    // string.
    uint16_t n = ReadPrefix();
    size_t got;
    const uint8_t* p = Take(n, got);
    std::string out;
    netutf8::AppendFromLatin1(out, p, got);
    return out;
}

std::string NetMessage::ReadString3() {
    size_t got;
    const uint8_t* p = Take(_ms->Remaining(), got);
    std::string out;
    netutf8::AppendSanitized(out, p, got);
    return out;
}

std::vector<uint8_t> NetMessage::ReserveArray(const std::vector<uint8_t>& bytes) {
    // Reverses the whole array, 1 2 3 4 to 4 3 2 1, so it suits one number at a time; two numbers
    // together would also swap places.
    if constexpr (std::endian::native == std::endian::little) return {bytes.rbegin(), bytes.rend()};
    return bytes;
}
