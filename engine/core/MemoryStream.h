#pragma once
// An in-memory byte stream with one position shared by reads and writes. It grows on
// writes past its end; a position past the end reads nothing and a write there fills the
// gap with zeros.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

class MemoryStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    size_t Length() const { return data_.size(); }
    size_t Position() const { return pos_; }
    void SetPosition(size_t p) { pos_ = p; }
    void SetLength(size_t n) {
        data_.resize(n);
        pos_ = std::min(pos_, n);
    }
    std::vector<uint8_t> ToArray() const { return data_; }
    const std::vector<uint8_t>& buffer() const { return data_; }

    void Write(const void* src, size_t n) {
        if (n == 0) return;
        if (pos_ + n > data_.size()) data_.resize(pos_ + n);
        std::memcpy(data_.data() + pos_, src, n);
        pos_ += n;
    }
    void WriteByte(uint8_t b) { Write(&b, 1); }
    // Copies up to n bytes from the position; returns how many were read.
    size_t Read(void* dst, size_t n) {
        if (pos_ >= data_.size()) return 0;
        n = std::min(n, data_.size() - pos_);
        std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // The next byte, or -1 at the end.
    int ReadByte() {
        if (pos_ >= data_.size()) return -1;
        return data_[pos_++];
    }
    size_t Remaining() const { return pos_ >= data_.size() ? 0 : data_.size() - pos_; }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

}  // namespace engine
