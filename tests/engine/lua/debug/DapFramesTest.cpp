// The protocol's framing: bodies cut out whatever the pieces the bytes arrive in, and streams
// that cannot be resynchronised refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/debug/DapFrames.h"

using lua::debug::DapFrames;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<std::string> bodies;  // expected, in order
    bool bad;                         // the stream breaks after them
};

}  // namespace

TEST(DapFrames, CutsBodiesAndRefusesBrokenStreams) {
    // In "split everywhere" the length, the blank line and the body are all cut: the first three
    // pieces complete a header announcing 3 bytes, "ab" is still too short, and "c" completes
    // "abc". An incomplete body is no error, just a wait for more.
    const Case cases[] = {
        {"one", {"Content-Length: 2\r\n\r\n{}"}, {"{}"}, false},
        {"two in one read",
         {"Content-Length: 1\r\n\r\naContent-Length: 1\r\n\r\nb"},
         {"a", "b"},
         false},
        {"split everywhere", {"Content-Len", "gth: 3\r", "\n\r\n", "ab", "c"}, {"abc"}, false},
        {"other header first", {"Content-Type: x\r\ncontent-length: 2\r\n\r\nhi"}, {"hi"}, false},
        {"body not complete", {"Content-Length: 5\r\n\r\nabc"}, {}, false},
        {"no length", {"Content-Type: x\r\n\r\n{}"}, {}, true},
        {"not a number", {"Content-Length: 1x\r\n\r\n{}"}, {}, true},
        {"line without colon", {"hello\r\n\r\n"}, {}, true},
        {"over the limit", {"Content-Length: 99999999\r\n\r\n"}, {}, true},
        {"endless header", {std::string(9000, 'a')}, {}, true},
        {"good then broken", {"Content-Length: 1\r\n\r\nxjunk\r\n\r\n"}, {"x"}, true},
    };
    for (const Case& c : cases) {
        // With a limit of 1 MiB, the announced 99999999 bytes are refused from the header alone,
        // before a body arrives.
        DapFrames frames(1024 * 1024);
        std::vector<std::string> got;
        bool bad = false;
        for (const auto& p : c.pieces) {
            frames.Feed(p);
            std::string body, error;
            DapFrames::Result r;
            // One piece may hold several bodies, so it is drained until the result is NeedMore or
            // Bad. In "good then broken" this collects "x" before the junk is noticed.
            while ((r = frames.Next(body, error)) == DapFrames::Result::Message)
                got.push_back(body);
            if (r == DapFrames::Result::Bad) {
                bad = true;
                EXPECT_FALSE(error.empty()) << c.name;
                break;
            }
        }
        EXPECT_EQ(got, c.bodies) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
}

TEST(DapFrames, ManySmallMessagesKeepTheirOrder) {
    DapFrames frames;
    std::string stream;
    for (int i = 0; i < 5000; ++i) stream += DapFrames::Encode(std::to_string(i));
    // The whole stream is fed in 7-byte cuts before the first Next, so the decoder has to join
    // split headers and hold thousands of waiting messages.
    for (size_t at = 0; at < stream.size(); at += 7) frames.Feed(stream.substr(at, 7));
    std::string body, error;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(frames.Next(body, error), DapFrames::Result::Message) << i;
        ASSERT_EQ(body, std::to_string(i));
    }
    // After the last body nothing may be left over, neither a stray message nor an error.
    EXPECT_EQ(frames.Next(body, error), DapFrames::Result::NeedMore);
}
