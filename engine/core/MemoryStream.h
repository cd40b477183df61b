#pragma once
// An in-memory byte stream with one position shared by reads and writes. It grows on
// writes past its end; a position past the end reads nothing and a write there fills the
// gap with zeros.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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
        if (fixed_) throw std::length_error("memory stream is not expandable");
        data_.resize(n);
        pos_ = std::min(pos_, n);
    }
    std::vector<uint8_t> ToArray() const { return data_; }
    const std::vector<uint8_t>& buffer() const { return data_; }

    void Write(const void* src, size_t n) {
        if (n == 0) return;
        if (pos_ == data_.size() && !fixed_) {
            // Appending, the common case of building a message: no zero-fill before the copy.
            const auto* p = static_cast<const uint8_t*>(src);
            data_.insert(data_.end(), p, p + n);
            pos_ += n;
            return;
        }
        if (pos_ + n > data_.size()) {
            if (fixed_) throw std::length_error("memory stream is not expandable");
            data_.resize(pos_ + n);
        }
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

    // A stream over a received body keeps its size: writes inside it overwrite, a write past
    // its end raises std::length_error.
    void SetFixedSize(bool fixed) { fixed_ = fixed; }
    bool IsFixedSize() const { return fixed_; }
    // Replaces the content with a copy of n bytes at position 0, reusing the storage.
    void Assign(const void* src, size_t n) {
        const auto* p = static_cast<const uint8_t*>(src);
        data_.assign(p, p + n);
        pos_ = 0;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool fixed_ = false;
};

}  // namespace engine
