#pragma once
// Cuts the server's byte stream into frames: data-type byte, unsigned big-endian total length
// (header included), signed big-endian command, body. Free of I/O: the socket client reads into
// ReadBuffer() and calls Received(); tests and fuzzers feed it directly.
//
// Bytes are assembled in two alternating buffers. An incomplete tail (a header fragment, or a
// header with part of its body) is carried to the front of the other buffer and the next read
// is limited so that tail plus new bytes always fit: a frame is at most 65539 bytes, a buffer
// 102400.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "shell/env/Logger.h"

class FrameCutter {
public:
    static constexpr int BufferSize = 102400;
    static constexpr int HeaderSize = 5;

    FrameCutter()
        : _netbuffer(new uint8_t[BufferSize]),
          _netBuffer1(new uint8_t[BufferSize]),
          _netBuffer2(new uint8_t[BufferSize]) {}

    // The fields of a frame's header (at least HeaderSize bytes). A length below the header
    // size wraps around, as the 16-bit field does.
    static int16_t Command(const uint8_t* h) { return static_cast<int16_t>((h[3] << 8) | h[4]); }
    static int BodyLength(const uint8_t* h) { return (((h[1] << 8) | h[2]) - HeaderSize) & 0xFFFF; }

    // Where the next socket read goes, and how much it may read.
    uint8_t* ReadBuffer() { return _netbuffer.get(); }
    int ReadCapacity() const { return BufferSize - _refreadpos; }

    // Forgets any carried tail, so that bytes of an earlier connection never prefix a new one.
    void Reset() {
        _refreadpos = 0;
        _buffercount = 0;
        _busefirstbuffer = true;
    }

    int refreadpos() const { return _refreadpos; }
    int buffercount() const { return _buffercount; }
    bool busefirstbuffer() const { return _busefirstbuffer; }
    uint8_t* getCurrentBuffer() { return _busefirstbuffer ? _netBuffer1.get() : _netBuffer2.get(); }
    uint8_t* getNextBuffer() { return _busefirstbuffer ? _netBuffer2.get() : _netBuffer1.get(); }

    // Takes the n bytes that the last read put into ReadBuffer() (0 < n <= ReadCapacity()) and
    // calls onFrame(int16_t cmd, const uint8_t* body, int bodyLength) for each complete frame, in
    // order. The body pointer is valid only during the call.
    template <class OnFrame>
    void Received(int n, OnFrame&& onFrame) {
        uint8_t* cur = getCurrentBuffer();
        std::memcpy(cur + _refreadpos, _netbuffer.get(), static_cast<size_t>(n));
        int nEnd = _refreadpos + n;
        _refreadpos = 0;
        // An incomplete frame that already starts the current buffer stays where it is: moving
        // it to the other buffer on every read would make a slowly arriving frame cost
        // quadratic time.
        if (Cut(cur, nEnd, onFrame)) _busefirstbuffer = !_busefirstbuffer;
    }

    // Same as Received() for bytes that are already in memory (split into reads of at most
    // ReadCapacity() bytes).
    template <class OnFrame>
    void Feed(const uint8_t* p, size_t n, OnFrame&& onFrame) {
        while (n > 0) {
            int k = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(ReadCapacity())));
            std::memcpy(_netbuffer.get(), p, static_cast<size_t>(k));
            Received(k, onFrame);
            p += k;
            n -= static_cast<size_t>(k);
        }
    }

private:
    // False when the carried tail was left in place at the front of `buf`.
    template <class OnFrame>
    bool Cut(uint8_t* buf, int nEnd, OnFrame& onFrame) {
        _buffercount = nEnd;
        int p = 0;
        while (p < nEnd) {
            if (nEnd - p < HeaderSize) return Carry(buf, p, nEnd);
            const uint8_t* h = buf + p;
            int16_t cmd = Command(h);
            int bodyLength = BodyLength(h);
            if (Logger::enable)
                Logger::Log("Rec Socket MSG ID:[" + std::to_string(cmd) +
                            "] Length: " + std::to_string(bodyLength));
            if (nEnd - p - HeaderSize < bodyLength) return Carry(buf, p, nEnd);
            onFrame(cmd, static_cast<const uint8_t*>(h + HeaderSize), bodyLength);
            p += HeaderSize + bodyLength;
        }
        return true;
    }

    bool Carry(uint8_t* buf, int p, int nEnd) {
        _refreadpos = nEnd - p;
        if (p == 0) return false;
        std::memcpy(getNextBuffer(), buf + p, static_cast<size_t>(_refreadpos));
        return true;
    }

    std::unique_ptr<uint8_t[]> _netbuffer;
    std::unique_ptr<uint8_t[]> _netBuffer1;
    std::unique_ptr<uint8_t[]> _netBuffer2;
    int _buffercount = 0;
    int _refreadpos = 0;
    bool _busefirstbuffer = true;
};
