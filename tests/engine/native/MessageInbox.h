#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"

namespace native_test {

// A method name usable as a template argument, so each recorder lambda knows its name
// without capturing anything.
template <std::size_t N>
struct MethodName {
    char text[N]{};
    constexpr MethodName(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// Boot-object stand-in: records, in order, every message the native side sends to one of
// `Methods`, as (method, argument) pairs.
template <MethodName... Methods>
struct MessageInbox : engine::Component {
    std::vector<std::pair<std::string, std::string>> got;
    std::span<const MessageEntry> Messages() const override {
        static const MessageEntry t[] = {Entry<Methods>()...};
        return t;
    }

private:
    template <MethodName M>
    static MessageEntry Entry() {
        return {M.view(), [](engine::Component& c, const std::string& s) {
                    static_cast<MessageInbox&>(c).got.push_back({std::string(M.view()), s});
                }};
    }
};

}  // namespace native_test
