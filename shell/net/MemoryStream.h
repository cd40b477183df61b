#pragma once
// In-memory byte stream with one position shared by every reader and writer of it. Growable when
// created empty; fixed-size when created over a given array (a received body), in which case
// writes may overwrite but never extend it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "shell/net/NetError.h"

class MemoryStream {
public:
    MemoryStream() = default;
    // Fixed-size stream over `bytes` (taken over, not shared), position 0.
    explicit MemoryStream(std::vector<uint8_t> bytes)
        : _buf(std::move(bytes)), _length(_buf.size()), _expandable(false) {}

    int64_t Length() const { return static_cast<int64_t>(_length); }
    int64_t Position() const { return static_cast<int64_t>(_position); }
    void SetPosition(int64_t pos) {
        if (pos < 0) throw NetError("stream position must not be negative: " + std::to_string(pos));
        _position = static_cast<size_t>(pos);
    }
    bool Expandable() const { return _expandable; }
    const uint8_t* Data() const { return _buf.data(); }
    std::span<const uint8_t> Bytes() const { return {_buf.data(), _length}; }
    std::vector<uint8_t> ToArray() const { return {_buf.begin(), _buf.begin() + _length}; }

    // Bytes left between the position and the end (0 when the position is past the end).
    size_t Remaining() const { return _position < _length ? _length - _position : 0; }

    void Write(const uint8_t* p, size_t n) {
        size_t end = _position + n;
        if (end > _length) Extend(end);
        if (n) std::memcpy(_buf.data() + _position, p, n);
        _position = end;
    }
    void WriteByte(uint8_t b) {
        if (_position >= _length) Extend(_position + 1);
        _buf[_position++] = b;
    }
    // Copies up to n bytes out and advances; returns how many there were.
    size_t Read(uint8_t* out, size_t n) {
        size_t k = std::min(n, Remaining());
        if (k) std::memcpy(out, _buf.data() + _position, k);
        _position += k;
        return k;
    }
    // Advances over up to n bytes and returns a pointer to them (valid until the next write).
    const uint8_t* Take(size_t n, size_t& got) {
        got = std::min(n, Remaining());
        const uint8_t* p = _buf.data() + _position;
        _position += got;
        return p;
    }
    void Reserve(size_t n) {
        if (_expandable && n > _buf.size()) _buf.resize(n);
    }

private:
    void Extend(size_t end) {
        if (end > _buf.size()) {
            if (!_expandable) throw NetError("memory stream is not expandable: write ends at " +
                                             std::to_string(end) + ", capacity " +
                                             std::to_string(_buf.size()));
            _buf.resize(std::max(end, _buf.size() * 2 + 64));
        }
        // A position set past the end leaves a gap that reads as zeros.
        if (_position > _length) std::memset(_buf.data() + _length, 0, _position - _length);
        _length = end;
    }

    std::vector<uint8_t> _buf;
    size_t _length = 0;
    size_t _position = 0;
    bool _expandable = true;
};
