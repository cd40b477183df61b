#pragma once
// A name (sprite, frame bitmap) that tells cheaply whether it changed. Every change of its text
// gives it a revision unique in the process, a copy takes the revision along, and the empty
// name is revision 0: equal revisions mean equal text. Something looked up by the name (an
// atlas sprite) is remembered with the revision and checked with one integer compare rather
// than a string compare per frame.

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

class TrackedName {
public:
    TrackedName() = default;
    TrackedName(std::string text) { Set(std::move(text)); }
    TrackedName(std::string_view text) { Set(std::string(text)); }
    TrackedName(const char* text) { Set(std::string(text)); }
    TrackedName(const TrackedName&) = default;
    TrackedName& operator=(const TrackedName&) = default;
    // The moved-from name is empty, revision 0 with it.
    TrackedName(TrackedName&& o) noexcept
        : text_(std::move(o.text_)), revision_(std::exchange(o.revision_, 0)) {
        o.text_.clear();
    }
    TrackedName& operator=(TrackedName&& o) noexcept {
        if (this == &o) return *this;
        text_ = std::move(o.text_);
        revision_ = std::exchange(o.revision_, 0);
        o.text_.clear();
        return *this;
    }

    TrackedName& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    TrackedName& operator=(const std::string& text) {
        Assign(text);
        return *this;
    }
    TrackedName& operator=(std::string&& text) {
        if (text != text_) Set(std::move(text));
        return *this;
    }
    TrackedName& operator=(const char* text) { return *this = std::string_view(text); }

    // Sets the text; true when it differed (a new revision), false when it was that already.
    bool Assign(std::string_view text) {
        if (text == text_) return false;
        Set(std::string(text));
        return true;
    }
    bool Assign(const std::string& text) { return Assign(std::string_view(text)); }
    bool Assign(const char* text) { return Assign(std::string_view(text)); }
    bool Assign(const TrackedName& other) {
        if (other == *this) return false;
        text_ = other.text_;
        revision_ = other.revision_;
        return true;
    }
    void clear() {
        text_.clear();
        revision_ = 0;
    }

    uint64_t revision() const { return revision_; }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    operator std::string_view() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    size_t size() const { return text_.size(); }

    friend bool operator==(const TrackedName& a, const TrackedName& b) {
        return a.revision_ == b.revision_ || a.text_ == b.text_;
    }
    friend bool operator==(const TrackedName& a, std::string_view b) { return a.text_ == b; }
    friend bool operator==(const TrackedName& a, const std::string& b) { return a.text_ == b; }
    friend bool operator==(const TrackedName& a, const char* b) {
        return a.text_ == std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const TrackedName& n) {
        return os << n.text_;
    }

private:
    void Set(std::string text) {
        text_ = std::move(text);
        revision_ = text_.empty() ? 0 : revisions_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::string text_;
    uint64_t revision_ = 0;
    // Names are made on loader threads too (effect files).
    static inline std::atomic<uint64_t> revisions_{0};
};

}  // namespace engine
