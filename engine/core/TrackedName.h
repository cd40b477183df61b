#pragma once
// A name (sprite, frame bitmap) that tells cheaply whether it changed. Every change of its text
// gives it a revision unique in the process, a copy takes the revision along, and the empty
// name is revision 0: equal revisions mean equal text. Something looked up by the name (an
// atlas sprite) is remembered with the revision and checked with one integer compare rather
// than a string compare per frame. Text of up to 23 bytes (sprite names) is kept in place, so
// that an animation handing a sprite one name after another copies a few words, not a string.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

class TrackedName {
public:
    TrackedName() = default;
    TrackedName(std::string_view text) { Set(text); }
    TrackedName(const std::string& text) { Set(text); }
    TrackedName(const char* text) { Set(text); }
    TrackedName(const TrackedName& o) { *this = o; }
    TrackedName& operator=(const TrackedName& o) {
        if (this == &o) return *this;
        if (o.size_ <= kShort) {
            FreeLong();
            std::memcpy(short_, o.short_, sizeof short_);  // whole words, in line
            size_ = o.size_;
        } else {
            SetText(o.long_, o.size_);
        }
        revision_ = o.revision_;
        return *this;
    }
    // The moved-from name is empty, revision 0 with it.
    TrackedName(TrackedName&& o) noexcept { *this = std::move(o); }
    TrackedName& operator=(TrackedName&& o) noexcept {
        if (this == &o) return *this;
        FreeLong();
        std::memcpy(short_, o.short_, sizeof short_);
        long_ = std::exchange(o.long_, nullptr);
        size_ = std::exchange(o.size_, 0);
        revision_ = std::exchange(o.revision_, 0);
        o.short_[0] = 0;
        return *this;
    }
    ~TrackedName() { FreeLong(); }

    TrackedName& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    TrackedName& operator=(const std::string& text) { return *this = std::string_view(text); }
    TrackedName& operator=(const char* text) { return *this = std::string_view(text); }

    // Sets the text; true when it differed (a new revision), false when it was that already.
    bool Assign(std::string_view text) {
        if (text == view()) return false;
        Set(text);
        return true;
    }
    bool Assign(const std::string& text) { return Assign(std::string_view(text)); }
    bool Assign(const char* text) { return Assign(std::string_view(text)); }
    bool Assign(const TrackedName& other) {
        if (other == *this) return false;
        *this = other;
        return true;
    }
    void clear() {
        FreeLong();
        short_[0] = 0;
        size_ = 0;
        revision_ = 0;
    }

    uint64_t revision() const { return revision_; }
    const char* data() const { return size_ <= kShort ? short_ : long_; }
    const char* c_str() const { return data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const TrackedName& a, const TrackedName& b) {
        return a.revision_ == b.revision_ || a.view() == b.view();
    }
    friend bool operator==(const TrackedName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const TrackedName& a, const std::string& b) {
        return a.view() == std::string_view(b);
    }
    friend bool operator==(const TrackedName& a, const char* b) {
        return a.view() == std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const TrackedName& n) {
        return os << n.view();
    }

private:
    static constexpr uint32_t kShort = 23;
    void Set(std::string_view text) {
        SetText(text.data(), text.size());
        revision_ = size_ == 0 ? 0 : revisions_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    // `p` may point into this name's own text.
    void SetText(const char* p, size_t n) {
        if (n <= kShort) {
            std::memmove(short_, p, n);
            short_[n] = 0;
            FreeLong();
        } else {
            char* copy = new char[n + 1];
            std::memcpy(copy, p, n);
            copy[n] = 0;
            FreeLong();
            long_ = copy;
        }
        size_ = static_cast<uint32_t>(n);
    }
    void FreeLong() {
        delete[] long_;
        long_ = nullptr;
    }
    char short_[kShort + 1] = {};
    char* long_ = nullptr;  // the text when longer than kShort
    uint32_t size_ = 0;
    uint64_t revision_ = 0;
    // Names are made on loader threads too (effect files).
    static inline std::atomic<uint64_t> revisions_{0};
};

}  // namespace engine
