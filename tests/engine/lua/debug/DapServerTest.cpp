// The TCP end: addresses, one client at a time, messages both ways, the client leaving.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/debug/DapFrames.h"
#include "engine/lua/debug/DapServer.h"
#include "tests/support/LogCapture.h"

using lua::debug::Channel;
using lua::debug::DapFrames;
using lua::debug::DapServer;

TEST(DapServer, ParsesAddresses) {
    struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"4711", true, "127.0.0.1", 4711},
        {"0", true, "127.0.0.1", 0},
        {"localhost:9000", true, "localhost", 9000},
        {"[::1]:5", true, "::1", 5},
        {"", false, "", 0},
        {"70000", false, "", 0},
        {":80", false, "", 0},
        {"host:", false, "", 0},
        {"12a", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = -1;
        EXPECT_EQ(DapServer::ParseAddress(c.text, host, port), c.ok) << c.text;
        // After a refusal the two outputs are not looked at, so the test makes no promise about
        // what they hold.
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

namespace {
// Returns a connected socket that the caller must close, or -1 with nothing left open.
int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
// Waits (bounded by the work, 10 s at most) for the next event of the server.
bool Next(DapServer& s, Channel::Event& e, std::string& body) {
    // 1000 tries of 10 ms each make up the 10 s; an event ends the wait at once.
    for (int i = 0; i < 1000; ++i)
        if (s.Receive(e, body, 10)) return true;
    return false;
}
// Returns one message body, or a marker in angle brackets that shows up in the failed comparison.
// The decoder is local, so bytes read beyond the first body are lost: call it when a single
// message is expected.
std::string ReadBody(int fd) {
    DapFrames frames;
    std::string body, error;
    char buf[4096];
    while (frames.Next(body, error) == DapFrames::Result::NeedMore) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return "<timeout>";
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return "<closed>";
        frames.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    return body;
}
}  // namespace

TEST(DapServer, CarriesMessagesBothWaysForOneClient) {
    testsupport::LogCapture log;
    DapServer server;
    std::string error;
    // Port 0 lets the system pick a free port, which is then read back with port().
    ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;
    ASSERT_GT(server.port(), 0);
    int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    Channel::Event e;
    std::string body;
    ASSERT_TRUE(Next(server, e, body));
    EXPECT_EQ(e, Channel::Event::Connected);

    // Both messages go out in one write, yet must come back as two events in the order sent.
    std::string req = DapFrames::Encode("{\"seq\":1}") + DapFrames::Encode("{\"seq\":2}");
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    for (const char* want : {"{\"seq\":1}", "{\"seq\":2}"}) {
        ASSERT_TRUE(Next(server, e, body));
        EXPECT_EQ(e, Channel::Event::Message);
        EXPECT_EQ(body, want);
    }
    server.Send("{\"reply\":true}");
    EXPECT_EQ(ReadBody(fd), "{\"reply\":true}");

    // A second client is turned away while the first is attached.
    int other = Connect(server.port());
    ASSERT_GE(other, 0);
    char buf[128];
    pollfd p{other, POLLIN, 0};
    // The test does not call Receive between connecting and this wait, so the refusal has to reach
    // the second client without it.
    ASSERT_GT(poll(&p, 1, 10000), 0);
    ssize_t n = read(other, buf, sizeof buf);
    EXPECT_GT(n, 0);
    // The length is guarded because a negative n from a failed read would turn into a huge string
    // size.
    EXPECT_NE(std::string(buf, n > 0 ? n : 0).find("another debugger client"), std::string::npos);
    close(other);

    close(fd);
    // Waiting for the disconnect first makes sure the next Send finds no client.
    ASSERT_TRUE(Next(server, e, body));
    EXPECT_EQ(e, Channel::Event::Disconnected);
    server.Send("{\"dropped\":true}");  // nobody connected: not queued for the next client

    int again = Connect(server.port());
    ASSERT_GE(again, 0);
    ASSERT_TRUE(Next(server, e, body));
    EXPECT_EQ(e, Channel::Event::Connected);
    server.Send("{\"fresh\":1}");
    // Had the dropped message been queued, it would be the first body read here.
    EXPECT_EQ(ReadBody(again), "{\"fresh\":1}");
    close(again);
    server.Close();
}

TEST(DapServer, DropsAClientThatBreaksTheFraming) {
    testsupport::LogCapture log;
    DapServer server;
    std::string error;
    ASSERT_TRUE(server.Listen("127.0.0.1", 0, error)) << error;
    int fd = Connect(server.port());
    Channel::Event e;
    std::string body;
    ASSERT_TRUE(Next(server, e, body));
    // A web request's first line has no colon, so it cannot be a header of this protocol, and the
    // server ends the connection instead of searching for a later message.
    std::string junk = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    ASSERT_TRUE(Next(server, e, body));
    EXPECT_EQ(e, Channel::Event::Disconnected);
    EXPECT_TRUE(log.Logged("broken message stream"));
    close(fd);
}
