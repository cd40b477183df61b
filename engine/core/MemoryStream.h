#pragma once
// An in-memory byte stream with one position shared by reads and writes. It grows on
// writes past its end; a position past the end reads nothing and a write there fills the
// gap with zeros.
//
// The bytes live in `store_`, whose size is the capacity; `len_` of them are the content.
// Message codecs call the fixed-size paths (Claim, TryTake) once per field, so those stay
// inline with a single bounds check and leave growth and failures to out-of-line code.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace engine {

class MemoryStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes)
        : store_(std::move(bytes)), len_(store_.size()) {}

    size_t Length() const { return len_; }
    size_t Position() const { return pos_; }
    void SetPosition(size_t p) { pos_ = p; }
    void SetLength(size_t n) {
        if (fixed_) throw std::length_error("memory stream is not expandable");
        if (n > len_) {
            if (n > store_.size()) Reallocate(n);
            std::memset(store_.data() + len_, 0, n - len_);
        }
        len_ = n;
        pos_ = std::min(pos_, n);
    }
    std::vector<uint8_t> ToArray() const { return {store_.data(), store_.data() + len_}; }
    // The content, valid until the next write or length change.
    std::span<const uint8_t> buffer() const { return {store_.data(), len_}; }

    void Write(const void* src, size_t n) {
        if (n == 0) return;
        std::memcpy(Claim(n), src, n);
    }
    void WriteByte(uint8_t b) { *Claim(1) = b; }
    // Room for n (> 0) bytes at the position, which moves past them: the caller fills them.
    // Overwrites inside the content and extends it past the end; a write that would grow a
    // fixed-size stream raises std::length_error before anything changes.
    uint8_t* Claim(size_t n) {
        size_t room = fixed_ ? len_ : store_.size();
        if (pos_ <= len_ && n <= room - pos_) [[likely]] {
            uint8_t* p = store_.data() + pos_;
            pos_ += n;
            if (pos_ > len_) len_ = pos_;
            return p;
        }
        return ClaimSlow(n);
    }

    // Copies up to n bytes from the position; returns how many were read.
    size_t Read(void* dst, size_t n) {
        if (pos_ >= len_) return 0;
        n = std::min(n, len_ - pos_);
        std::memcpy(dst, store_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // The next n bytes, the position moved past them; null (position unchanged) when fewer
    // are left. Valid until the next write or length change.
    const uint8_t* TryTake(size_t n) {
        if (pos_ <= len_ && n <= len_ - pos_) [[likely]] {
            const uint8_t* p = store_.data() + pos_;
            pos_ += n;
            return p;
        }
        return nullptr;
    }
    // The next byte, or -1 at the end.
    int ReadByte() {
        if (pos_ >= len_) return -1;
        return store_[pos_++];
    }
    size_t Remaining() const { return pos_ >= len_ ? 0 : len_ - pos_; }

    // A stream over a received body keeps its size: writes inside it overwrite, a write past
    // its end raises std::length_error.
    void SetFixedSize(bool fixed) { fixed_ = fixed; }
    bool IsFixedSize() const { return fixed_; }
    // Replaces the content with a copy of n bytes at position 0, reusing the storage.
    void Assign(const void* src, size_t n) {
        if (n > store_.size()) {
            store_.clear();  // nothing to keep: the copy below overwrites it all
            Reallocate(n);
        }
        if (n) std::memcpy(store_.data(), src, n);
        len_ = n;
        pos_ = 0;
    }

private:
    [[gnu::noinline]] uint8_t* ClaimSlow(size_t n) {
        if (n > SIZE_MAX - pos_) throw std::length_error("memory stream position out of range");
        size_t end = pos_ + n;
        if (end > len_) {
            if (fixed_) throw std::length_error("memory stream is not expandable");
            if (end > store_.size()) Reallocate(end);
            // The gap between the old end and the position reads as zeros.
            if (pos_ > len_) std::memset(store_.data() + len_, 0, pos_ - len_);
            len_ = end;
        }
        uint8_t* p = store_.data() + pos_;
        pos_ = end;
        return p;
    }
    // Capacity for at least `need` bytes, at least doubling so appends cost amortised O(1).
    void Reallocate(size_t need) {
        size_t cap = std::max({need, store_.size() * 2, size_t{64}});
        if (cap > store_.max_size()) cap = need;
        store_.resize(cap);
    }

    std::vector<uint8_t> store_;
    size_t len_ = 0;
    size_t pos_ = 0;
    bool fixed_ = false;
};

}  // namespace engine
