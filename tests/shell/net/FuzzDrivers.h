/*
 * Turns arbitrary bytes into calls on a FrameCutter and on a NetMessage, checking after each step
 * that no bytes are lost and positions and sizes stay in range. Both drivers take a few leading
 * bytes as instructions and the rest as payload, with no other source of randomness, so the same
 * input always repeats the same calls.
 */
#pragma once
// Drivers shared by the fuzz targets and the deterministic random-input test. Each consumes
// arbitrary bytes and returns an empty string, or what invariant broke.

#include <cstdint>
#include <cstring>
#include <string>

#include "shell/net/FrameCutter.h"
#include "shell/net/NetMessage.h"

namespace netfuzz {

// The first bytes choose the read sizes; the rest is the stream.
inline std::string DriveCutter(const uint8_t* data, size_t size) {
    FrameCutter cutter;
    size_t fed = 0, cut = 0;
    const uint8_t* p = data;
    size_t n = size;
    uint32_t shape = 0;
    // Shorter input keeps shape at 0 and is used whole as the stream.
    if (n >= 2) {
        shape = (p[0] << 8) | p[1];
        p += 2;
        n -= 2;
    }
    std::string broken;
    auto sink = [&](int16_t, const uint8_t* body, int len) {
        if (len < 0 || len > 65535) broken = "body length out of range";
        // Being volatile, it forces the reads to happen, so a body pointer that reaches outside
        // valid memory can show up under a memory checker.
        volatile uint8_t touch = 0;
        for (int i = 0; i < len; ++i) touch = touch ^ body[i];  // every body byte must be readable
        (void)touch;
        cut += static_cast<size_t>(len) + FrameCutter::HeaderSize;
    };
    while (n > 0 && broken.empty()) {
        // Gives 1 to 4096 bytes: leading bytes 00 0A make shape 10 and a first read of 11.
        size_t want = 1 + (shape % 4096);
        // Unsigned arithmetic wraps by definition, so the sequence of read sizes is the same
        // everywhere.
        shape = shape * 1103515245u + 12345u;
        size_t k = std::min({want, n, static_cast<size_t>(cutter.ReadCapacity())});
        std::memcpy(cutter.ReadBuffer(), p, k);
        cutter.Received(static_cast<int>(k), sink);
        p += k;
        n -= k;
        fed += k;
        // A frame can need 65540 bytes at most, a 5-byte header and a wrapped body of 65535, so
        // one byte less is the longest tail.
        if (cutter.refreadpos() < 0 || cutter.refreadpos() > 65539)
            return "carried tail out of range";
        if (fed != cut + static_cast<size_t>(cutter.refreadpos())) return "bytes lost or invented";
    }
    return broken;
}

// The first byte of each step picks a read; the message reads the rest of the input.
inline std::string DriveMessage(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    // Capped so that the steps never run past the input: with data[0] = 200 and size 4 there are 3
    // steps and an empty body.
    size_t ops = std::min<size_t>(data[0], size - 1);
    std::vector<uint8_t> body(data + 1 + ops, data + size);
    auto ms = std::make_shared<engine::MemoryStream>(body);
    ms->SetFixedSize(true);
    NetMessage m(ms);
    for (size_t i = 0; i < ops; ++i) {
        size_t before = ms->Position();
        // Both exception types count as a proper refusal of a read. The checks below still run
        // after them, so a failed step must leave the stream consistent too.
        try {
            switch (data[1 + i] % 14) {
                case 0:
                    m.ReadByte();
                    break;
                case 1:
                    m.ReadBool();
                    break;
                case 2:
                    m.ReadShort();
                    break;
                case 3:
                    m.ReadUShort();
                    break;
                case 4:
                    m.ReadInt();
                    break;
                case 5:
                    m.ReadLong();
                    break;
                case 6:
                    m.ReadString();
                    break;
                case 7:
                    m.ReadString2();
                    break;
                case 8:
                    m.ReadString3();
                    break;
                case 9:
                    // The bytes that lead here run from 9 to 247, so the argument covers -119 to
                    // 119, negative counts included.
                    m.ReadBytes(data[1 + i] - 128);
                    break;
                case 10:
                    // The second argument runs from -4 to 13, which tries negative values and ones
                    // beyond a short body.
                    m.ReadShort(body, data[1 + i] / 14 - 4);
                    break;
                case 11:
                    m.ReadUShort(body, data[1 + i] / 14 - 4);
                    break;
                case 12:
                    // Adding 2 allows a position one past the end and avoids a division by zero
                    // for an empty body.
                    ms->SetPosition(data[1 + i] % (body.size() + 2));
                    break;
                case 13:
                    m.WriteByte(data[1 + i]);
                    break;
            }
        } catch (const NetError&) {
        } catch (const std::length_error&) {
        }
        if (ms->Length() != body.size()) return "a fixed stream changed size";
        // Steps 12 and 13, the seek and the write, are left out; only reads must never go back.
        if (data[1 + i] % 14 < 12 && ms->Position() < before)
            return "a read moved the position back";
    }
    // Starts wherever the steps left the position. The limit allows three bytes of text for each
    // byte of the body.
    auto s = m.ReadString3();
    return s.size() <= 3 * body.size() ? std::string() : "decoded text too long";
}

}  // namespace netfuzz
