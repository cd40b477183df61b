#pragma once
// The Debug Adapter Protocol's base framing, free of I/O: "Content-Length: N\r\n\r\n" and N
// bytes of JSON. Bytes go in as they arrive; whole message bodies come out. A header that is
// not one, or a length past the limit, is a broken stream: the connection is dropped rather
// than resynchronised, since nothing marks where the next message begins.

#include <cstddef>
#include <string>
#include <string_view>

namespace lua::debug {

class DapFrames {
public:
    enum class Result { Message, NeedMore, Bad };
    explicit DapFrames(size_t maxBody = 16 * 1024 * 1024) : maxBody_(maxBody) {}

    void Feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole body in `out`, NeedMore, or Bad (then `error` says why).
    Result Next(std::string& out, std::string& error);

    static std::string Encode(std::string_view body);

private:
    std::string buffer_;
    size_t start_ = 0;  // consumed bytes at the front, erased in batches
    size_t maxBody_;
};

}  // namespace lua::debug
