#include "engine/lua/debug/DapFrames.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>

namespace lua::debug {

DapFrames::Result DapFrames::Next(std::string& out, std::string& error) {
    std::string_view rest(buffer_);
    rest.remove_prefix(start_);
    size_t end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (rest.size() > 8192) {
            error = "header without an end";
            return Result::Bad;
        }
        return Result::NeedMore;
    }
    // Header fields, one per line; only Content-Length matters (Content-Type is allowed).
    long long length = -1;
    std::string_view head = rest.substr(0, end);
    while (!head.empty()) {
        size_t eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "header line without a colon";
            return Result::Bad;
        }
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (strcasecmp(name.c_str(), "Content-Length") != 0) continue;
        if (value.empty() || value.size() > 12) {
            error = "bad Content-Length";
            return Result::Bad;
        }
        length = 0;
        for (char c : value) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                error = "bad Content-Length";
                return Result::Bad;
            }
            length = length * 10 + (c - '0');
        }
    }
    if (length < 0) {
        error = "no Content-Length";
        return Result::Bad;
    }
    if (static_cast<size_t>(length) > maxBody_) {
        error = "message of " + std::to_string(length) + " bytes is over the limit";
        return Result::Bad;
    }
    size_t bodyAt = end + 4;
    if (rest.size() - bodyAt < static_cast<size_t>(length)) return Result::NeedMore;
    out.assign(rest.substr(bodyAt, static_cast<size_t>(length)));
    start_ += bodyAt + static_cast<size_t>(length);
    // Erase consumed bytes once they are the larger part, so a stream of small messages
    // costs linear time overall.
    if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return Result::Message;
}

std::string DapFrames::Encode(std::string_view body) {
    std::string s = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    s.append(body);
    return s;
}

}  // namespace lua::debug
