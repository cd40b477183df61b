/*
 * Drives NetManager against real server processes on the loopback interface and checks what a
 * script would see: connect results, state changes and messages, in order. Network work goes on in
 * the background, and its results are handed over when a test calls Update, so the tests pump
 * Update until a condition holds or a time-out ends the wait. The fixture writes callbacks into
 * one list of events and keeps message bodies in another. NetManager and the settings outlive a
 * test, so limits are put back and the link is closed after each one. The last test covers the
 * address helpers without a server.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/Log.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/net/NetManager.h"
#include "shell/net/NetUtil.h"
#include "tests/shell/net/GameServerProcess.h"
#include "tests/shell/net/NetTestUtil.h"

using Game::NetManager;
using nettest::GameServerProcess;
using nettest::Hex;
using nettest::LogCapture;
using nettest::ToHex;

namespace {

// One delivered message. The body excludes the five-byte frame header, except against a server in
// mirror mode, whose answer carries the whole frame it received as the body.
struct Received {
    int16_t cmd;
    std::vector<uint8_t> body;
};

// Fixture around the shared NetManager. Events are recorded as short strings, "connect:", "state:"
// or "msg:" with a number, so a single vector comparison checks both what was reported and in
// which order.
class Link : public ::testing::Test {
protected:
    void SetUp() override {
        net = NetManager::Instance();
        // Starts from a fresh state before the callbacks go in. Init also picks up the receive
        // queue limit from the settings, which a test that changes the limit has to repeat.
        net->Init();
        net->setStateChangeCall([this](int s) { events.push_back("state:" + std::to_string(s)); });
        net->RegisterReceiveMsgHandler([this](int16_t cmd, std::shared_ptr<NetMessage> m) {
            events.push_back("msg:" + std::to_string(cmd));
            received.push_back({cmd, m->ToArray()});
        });
    }
    // The callbacks capture this fixture, so the close is flushed by an Update while the fixture
    // still exists. The message handler is then removed and Init leaves a clean manager for the
    // next test.
    void TearDown() override {
        net->CloseSocket();
        net->Update();
        net->RegisterReceiveMsgHandler(nullptr);
        net->Init();
    }
    // Runs frames (each one NetManager.Update) until the condition holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Update runs before the condition is tested, so at least one frame is pumped even
            // when the condition already holds on entry.
            net->Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    size_t Count(const std::string& event) const {
        return std::count(events.begin(), events.end(), event);
    }
    bool Connect(int port, const std::string& host = "127.0.0.1") {
        // Counts the earlier successes first, so a second connect in the same test waits for its
        // own "connect:1" and is not satisfied by the old one. The result is false both when the
        // attempt cannot start and when no success arrives in time.
        size_t before = Count("connect:1");
        if (!net->ConnetServer(host, port,
                               [this](int v) { events.push_back("connect:" + std::to_string(v)); }))
            return false;
        return PumpUntil([&] { return Count("connect:1") > before; });
    }
    // The condition is never true, so frames are pumped for the whole time. Tests use it to let
    // late or unwanted events show themselves before they compare the lists.
    void WaitQuietly(int ms) {
        PumpUntil([] { return false; }, ms / 1000.0);
    }

    NetManager* net = nullptr;
    std::vector<std::string> events;
    std::vector<Received> received;
};

// Port 0 in the zeroed address lets the system choose a port, and getsockname tells which. The
// socket is closed without ever listening, so a connect to that port is refused.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

TEST_F(Link, ConnectsOverIPv4AndIPv6AndEchoes) {
    // Server address, and the text the client is given (a literal, or a name to look up).
    // "127.1" is a name (not a dotted quad) with an IPv4 address and no IPv6 one, on every
    // machine: its IPv6 look-up answers nothing, which is no error.
    const std::pair<std::string, std::string> cases[] = {{"127.0.0.1", "127.0.0.1"},
                                                         {"::1", "::1"},
                                                         {"127.0.0.1", "localhost"},
                                                         {"127.0.0.1", "127.1"}};
    for (const auto& [listen, host] : cases) {
        // Machines without IPv6 skip this case instead of failing.
        if (listen == "::1" && !NetUtil::SupportsIPv6()) continue;
        GameServerProcess server({"--host", listen});
        events.clear();
        received.clear();
        LogCapture log;
        ASSERT_TRUE(Connect(server.port(), host)) << host;
        EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{}) << host;
        // The comparison is exact: the connect callback comes before state 2, and nothing else may
        // be reported, such as a failed first try at another address family.
        EXPECT_EQ(events, (std::vector<std::string>{"connect:1", "state:2"})) << host;
        EXPECT_TRUE(net->getIsConnet());
        net->send(300, 7);
        ASSERT_TRUE(PumpUntil([&] { return !received.empty(); })) << host;
        EXPECT_EQ(received[0].cmd, 300);
        // Integers travel with the high byte first, so 7 arrives as 00 00 00 07.
        EXPECT_EQ(ToHex(received[0].body), "00 00 00 07");
        net->CloseSocket();
        net->Update();
    }
}

TEST_F(Link, ConnectAndMessagesOfOneFrameAreReportedInThatOrder) {
    std::string script = std::string(::testing::TempDir()) + "/net_connect_script.txt";
    // Has the server send commands 11 and 12 as soon as a client connects; the second has no body.
    std::ofstream(script) << "connect 11 0000000B\nconnect 12 -\n";
    GameServerProcess server({"--mode", "script", "--script", script});
    ASSERT_TRUE(net->ConnetServer("127.0.0.1", server.port(), [this](int v) {
        events.push_back("connect:" + std::to_string(v));
    }));
    // Wait, without pumping, until both the connect and the two messages are in.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((net->MsgHanlder()->queued() < 2 || net->Client()->netWorkState() != E_CNWS_CONNECTED) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A single Update must deliver everything that piled up. It also moves the state from
    // E_CNWS_CONNECTED, which the loop above waited for, to E_CNWS_NORMAL.
    net->Update();
    EXPECT_EQ(events, (std::vector<std::string>{"connect:1", "state:2", "msg:11", "msg:12"}));
    EXPECT_EQ(net->Client()->netWorkState(), E_CNWS_NORMAL);
}

TEST_F(Link, AFailedConnectReportsOnlyFour) {
    int port = FreePort();
    ASSERT_TRUE(net->ConnetServer(
        "127.0.0.1", port, [this](int v) { events.push_back("connect:" + std::to_string(v)); }));
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // Gives a wrong "connect:" report or a second state change time to appear; the connect
    // callback is not called for a failure.
    WaitQuietly(50);
    EXPECT_EQ(events, std::vector<std::string>{"state:4"});
    EXPECT_FALSE(net->getIsConnet());
    EXPECT_EQ(net->Client()->netWorkState(), E_CNWS_NOT_UNABLE);
}

// Against a host that dropped the connection request, the failure came after the system's own
// time-out of over two minutes. A listener whose backlog is full drops it the same way.
TEST_F(Link, AConnectThatHangsFailsAfterTheConnectTimeout) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    // With a backlog of 0 the system still holds one finished connection, which the filler takes
    // up.
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // One connection fills the backlog; nothing accepts it.
    int filler = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), len), 0);

    LogCapture log;
    Settings::Set("net.connect_timeout", "0.5");
    // Taken before the attempt starts, so the measured wait cannot come out shorter than the real
    // one.
    auto t0 = std::chrono::steady_clock::now();
    bool started = net->ConnetServer("127.0.0.1", ntohs(a.sin_port), [this](int v) {
        events.push_back("connect:" + std::to_string(v));
    });
    // Put back before any assertion can end the test, so later tests do not inherit the short
    // time-out. The attempt under way keeps its 0.5 s, as the log line checked below shows.
    Settings::Set("net.connect_timeout", "5");
    ASSERT_TRUE(started);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }, 30)) << "no failure reported";
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    close(filler);
    close(listener);
    EXPECT_EQ(events, std::vector<std::string>{"state:4"});
    EXPECT_GE(waited, 0.5) << "failed before the time-out: the listener did not hold the request";
    EXPECT_FALSE(net->getIsConnet());
    EXPECT_TRUE(
        log.Logged(engine::LogLevel::Warning, "timed out after 0.5 s (net.connect_timeout)"))
        << "the line names the setting";
}

TEST_F(Link, AConnectThatCannotStartReturnsFalseAndReportsNothing) {
    // (The switchable logger stays off here: the I/O thread reads its switch.)
    EXPECT_FALSE(net->ConnetServer("999.1.1.1", 80, nullptr));
    // A port has 16 bits, so 70000 is beyond the highest one, 65535. Like the bad address above,
    // it is refused at the call itself, and the state stays at 0.
    EXPECT_FALSE(net->ConnetServer("127.0.0.1", 70000, nullptr));
    WaitQuietly(20);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(net->Client()->netWorkState(), 0);
}

TEST_F(Link, ClosesAreReportedAsFiveAtTheNextUpdate) {
    GameServerProcess server({});
    ASSERT_TRUE(Connect(server.port()));
    events.clear();
    net->CloseSocket();
    // CloseSocket ends the connection at once but merely records the event, so callbacks run
    // inside Update and not in the middle of the caller's code.
    EXPECT_TRUE(events.empty()) << "reported only by Update";
    EXPECT_FALSE(net->getIsConnet());
    net->Update();
    EXPECT_EQ(events, std::vector<std::string>{"state:5"});
    EXPECT_EQ(net->Client()->disconnectReason(), "ConnectServer By Self");

    // Sending without a connection is refused and records another disconnect.
    EXPECT_EQ(net->Client()->C2S(Hex("01 00 05 00 01")), -1);
    // The second refused send before the Update adds no report of its own. Both record a
    // disconnect in the same state field, so one Update yields one "state:5", the second in the
    // list.
    net->send(1);
    net->Update();
    EXPECT_EQ(events, (std::vector<std::string>{"state:5", "state:5"}));
    EXPECT_EQ(net->Client()->disconnectReason(), "send");
}

TEST_F(Link, AServerCloseIsReportedAfterWhatItSent) {
    // The frame is 01 for the data type, 00 06 for the total length, 01 F4 for command 500 and 2A
    // as the body. The close is set to follow its six bytes.
    GameServerProcess server({"--on-connect", "01 00 06 01 F4 2A", "--close-after", "6"});
    // The close may follow the connect so closely that only the disconnect is reported: the
    // state field holds the latest event.
    ASSERT_TRUE(net->ConnetServer("127.0.0.1", server.port(), nullptr));
    // Waits for both the message and the close, because bytes received before the close must still
    // be delivered. Waiting for "connect:1" could time out here.
    ASSERT_TRUE(PumpUntil([&] { return Count("state:5") == 1 && !received.empty(); }));
    EXPECT_EQ(received[0].cmd, 500);
    EXPECT_EQ(ToHex(received[0].body), "2A");
    EXPECT_EQ(net->Client()->disconnectReason(), "Receive");
    EXPECT_FALSE(net->getIsConnet());
}

TEST_F(Link, EverySendFormPutsItsFrameOnTheWire) {
    // In this mode the frame sent comes back as a message body, which lets the test compare the
    // exact bytes on the wire, header included.
    GameServerProcess server({"--mode", "mirror"});
    ASSERT_TRUE(Connect(server.port()));
    NetMessage built;
    built.WriteInt(1);
    built.WriteString("hi");
    built.ReadBytes(0);
    built.memStream()->SetPosition(2);  // the whole stream goes, whatever its position
    struct Case {
        const char* name;
        std::function<void()> send;
        const char* frame;
    };
    // A frame is one byte of data type, two of total length, two of command, then the body, high
    // byte first. For send(300, 7) the length is 5 + 4 = 9 and 300 is 01 2C. A bool takes one
    // byte, a long eight, and a string has a two-byte length before its characters. Command -5
    // appears as FF FB.
    const Case cases[] = {
        {"int", [&] { net->send(300, 7); }, "01 00 09 01 2C 00 00 00 07"},
        {"no body", [&] { net->send(300); }, "01 00 05 01 2C"},
        {"bool", [&] { net->send(1, true); }, "01 00 06 00 01 01"},
        {"long", [&] { net->send(2, int64_t{7}); }, "01 00 0D 00 02 00 00 00 00 00 00 00 07"},
        {"bool bool", [&] { net->send(3, true, false); }, "01 00 07 00 03 01 00"},
        {"long bool", [&] { net->send(4, int64_t{-1}, true); },
         "01 00 0E 00 04 FF FF FF FF FF FF FF FF 01"},
        {"long int", [&] { net->send(5, int64_t{1}, 2); },
         "01 00 11 00 05 00 00 00 00 00 00 00 01 00 00 00 02"},
        {"long long", [&] { net->send(6, int64_t{1}, int64_t{2}); },
         "01 00 15 00 06 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02"},
        {"int int", [&] { net->send(7, 1, 2); }, "01 00 0D 00 07 00 00 00 01 00 00 00 02"},
        {"int int int", [&] { net->send(8, 1, 2, 3); },
         "01 00 11 00 08 00 00 00 01 00 00 00 02 00 00 00 03"},
        {"string", [&] { net->send(9, "abc"); }, "01 00 0A 00 09 00 03 61 62 63"},
        {"long long int", [&] { net->send(10, int64_t{1}, int64_t{2}, 3); },
         "01 00 19 00 0A 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03"},
        {"message with data type 3", [&] { net->send(-5, built, 3); },
         "03 00 0D FF FB 00 00 00 01 00 02 68 69"},
        {"sender forms", [&] { net->Sender()->sendSimple(11, false); }, "01 00 06 00 0B 00"},
        {"sender id", [&] { net->Sender()->sendID(12, 258); },
         "01 00 0D 00 0C 00 00 00 00 00 00 01 02"},
    };
    // Everything is sent before any answer is read, and answers are matched to cases by position,
    // so this relies on frames keeping their order.
    for (const auto& c : cases) c.send();
    ASSERT_TRUE(PumpUntil([&] { return received.size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ToHex(received[i].body), cases[i].frame) << cases[i].name;
}

TEST_F(Link, FramesLeaveInTheOrderSentUnderLoad) {
    GameServerProcess server({});
    ASSERT_TRUE(Connect(server.port()));
    const int count = 5000;
    std::vector<uint8_t> padding(200, 0x33);
    // The body holds the full counter because the command repeats every 100 messages and could not
    // reveal a swap on its own. With the padding each body is 4 + 200 = 204 bytes.
    for (int i = 0; i < count; ++i) {
        NetMessage m;
        m.WriteInt(i);
        m.WriteBytes(padding);
        net->send(static_cast<int16_t>(i % 100), m, 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return received.size() == count; }));
    for (int i = 0; i < count; ++i) {
        NetMessage m(std::make_shared<engine::MemoryStream>(received[i].body));
        // Stops at the first mismatch, since one lost message would make every later one fail as
        // well.
        ASSERT_EQ(m.ReadInt(), i);
        ASSERT_EQ(received[i].cmd, i % 100);
        ASSERT_EQ(received[i].body.size(), 204u);
    }
}

TEST_F(Link, ClosingDropsQueuedFrames) {
    GameServerProcess server({"--mode", "stall"});
    ASSERT_TRUE(Connect(server.port()));
    NetMessage big;
    big.WriteBytes(std::vector<uint8_t>(60000, 1));
    // Roughly 24 MB, more than the socket buffers are expected to take from a peer that does not
    // read, yet below the 67108864-byte queue limit that the next test restores.
    for (int i = 0; i < 400; ++i) net->send(1, big, 1);
    EXPECT_GT(net->Client()->queuedFrames(), 0u) << "a stalled peer leaves frames waiting";
    events.clear();
    net->CloseSocket();
    // The queue is empty right after the close, before any Update.
    EXPECT_EQ(net->Client()->queuedFrames(), 0u);
    net->Update();
    EXPECT_EQ(events, std::vector<std::string>{"state:5"});
    EXPECT_FALSE(net->getIsConnet());
}

// Against a server that stops reading, the queue once grew without end (72,000 frames, 53 MB).
TEST_F(Link, ASendPastTheQueueLimitFailsAndClosesAsASendError) {
    std::vector<std::string> lines;
    // The callback refers to the local list of lines, so the previous capture must be put back
    // before the test returns. That happens ahead of the first assertion that follows the loop.
    auto previous = engine::Log::SetCapture(
        [&](engine::LogLevel, std::string_view t) { lines.emplace_back(t); });
    Settings::Set("net.send_queue_max_bytes", "1048576");
    GameServerProcess server({"--mode", "stall"});
    ASSERT_TRUE(Connect(server.port()));
    std::vector<uint8_t> frame(60000, 1);
    // C2S takes a finished frame, so the length is written by hand: 60000 is EA 60 in hexadecimal,
    // and it counts the header too.
    frame[1] = static_cast<uint8_t>(60000 >> 8), frame[2] = static_cast<uint8_t>(60000 & 0xff);
    int refusedAt = -1;
    size_t mostQueued = 0;
    for (int i = 0; i < 2000 && refusedAt < 0; ++i) {
        if (net->Client()->C2S(frame) == -1) refusedAt = i;
        // Keeps the highest value seen, because the refused send closes the link and empties the
        // queue, after which the current size says nothing.
        mostQueued = std::max(mostQueued, net->Client()->queuedBytes());
    }
    Settings::Set("net.send_queue_max_bytes", "67108864");
    engine::Log::SetCapture(previous);
    ASSERT_GE(refusedAt, 0) << "the queue took 120 MB";
    EXPECT_LE(mostQueued, 1048576u);
    // A frame is refused when it no longer fits, not earlier. Seventeen whole frames make 1020000
    // bytes, which lies between 988576 and the limit; an eighteenth would pass it.
    EXPECT_GT(mostQueued, 1048576u - frame.size());
    EXPECT_EQ(net->Client()->queuedFrames(), 0u) << "the close drops what was queued";
    EXPECT_EQ(net->Client()->disconnectReason(), "send");
    EXPECT_FALSE(net->getIsConnet());
    bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("send queue full") != std::string::npos &&
               l.find("limit of 1048576 bytes (net.send_queue_max_bytes)") != std::string::npos;
    });
    EXPECT_TRUE(logged);
    events.clear();
    net->Update();
    EXPECT_EQ(events, std::vector<std::string>{"state:5"});
    EXPECT_EQ(net->Client()->C2S(frame), -1) << "nothing is sent on the closed link";
}

// A server that sent faster than the main thread handled filled memory with its frames. The
// client stops reading at the receive limit, so the server waits, and nothing is lost.
TEST_F(Link, AFullReceiveQueueStopsReadingAndLosesNothing) {
    const size_t limit = 262144;
    Settings::Set("net.receive_queue_max_bytes", std::to_string(limit));
    // Init reads the limit, so it has to run again after the setting changes. The setting itself
    // can then be restored at once, and the Init in TearDown goes back to it.
    net->Init();
    Settings::Set("net.receive_queue_max_bytes", "16777216");
    auto queue = net->MsgHanlder();
    // 9-byte frames: 1.8 MB on the wire, several times that queued.
    const int frames = 200000;
    GameServerProcess server({"--burst", std::to_string(frames), "--frame-size", "9"});
    ASSERT_TRUE(net->ConnetServer("127.0.0.1", server.port(), nullptr));
    // The last read before the reader stops may pass the limit by what it brought, and a
    // take of records that a drain puts back.
    const size_t read = (FrameCutter::BufferSize / 9 + 1) *
                        MsgHandlerManager::Cost(MessageBody(1, std::vector<uint8_t>(4)));
    const size_t bound = limit + 2 * read;

    // Not pumped, the queue fills to its limit and the reader stops there.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A parked reader is one that has stopped because the queue is full. The loop must not call
    // Update, which would drain the queue.
    while (queue->parked() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(queue->parked(), 1u)
        << "still reading with " << queue->queuedBytes() << " bytes queued";
    EXPECT_GE(queue->queuedBytes(), limit);
    EXPECT_LE(queue->queuedBytes(), bound);
    // Fewer frames than the server has to send, so the reader stopped at the limit and did not
    // simply reach the end of the data.
    EXPECT_LT(queue->queued(), static_cast<size_t>(frames));

    size_t most = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // Sampled after each Update, while the reader resumes and stops again, so the bound is
        // checked during the whole drain and not just at the first stop.
        most = std::max(most, queue->queuedBytes());
        return received.size() == static_cast<size_t>(frames);
    })) << received.size()
        << " of " << frames;
    EXPECT_LE(most, bound);
    // Each 9-byte frame is a five-byte header and the frame's index as an int. Reading 0, 1, 2 and
    // so on proves that none was lost, repeated or reordered across the pauses.
    for (int i = 0; i < frames; ++i) {
        NetMessage m(std::make_shared<engine::MemoryStream>(received[i].body));
        ASSERT_EQ(m.ReadInt(), i);
    }
    EXPECT_TRUE(net->getIsConnet());
}

TEST_F(Link, AReconnectNeverGluesOldBytesToTheNewStream) {
    // A complete frame, then the first 8 bytes of a frame announcing a 10-byte body.
    const std::string onConnect = "01 00 06 00 07 01   01 00 0F 00 63 AA BB CC";
    struct Case {
        const char* name;
        std::vector<std::string> first;
        bool waitForClose;
    };
    // The unfinished frame announces 00 0F, 15 bytes, of which 8 are sent: the header and three
    // body bytes. If they survived the reconnect, the next server's first bytes would be taken as
    // the rest of that body. In the second case the close is set at 6 + 8 = 14 bytes, after both
    // pieces.
    const Case cases[] = {
        {"reconnect while connected", {"--on-connect", onConnect}, false},
        {"reconnect after the server closed",
         {"--on-connect", onConnect, "--close-after", "14"},
         true},
    };
    for (const auto& c : cases) {
        GameServerProcess a(c.first);
        // Both servers run for the whole round, so in the first case the old one is still
        // connected when the client moves over.
        GameServerProcess b({});
        received.clear();
        events.clear();
        ASSERT_TRUE(net->ConnetServer("127.0.0.1", a.port(), nullptr)) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return !received.empty(); })) << c.name;
        if (c.waitForClose) {
            ASSERT_TRUE(PumpUntil([&] { return Count("state:5") == 1; })) << c.name;
        }
        WaitQuietly(50);  // lets the partial frame reach the client
        ASSERT_EQ(received.size(), 1u) << c.name;
        received.clear();
        // There is no CloseSocket before this, so starting a new connection has to replace the old
        // link by itself.
        ASSERT_TRUE(Connect(b.port())) << c.name;
        net->send(300, 7);
        ASSERT_TRUE(PumpUntil([&] { return !received.empty(); })) << c.name;
        // Leaves time for a stray extra message, so that the count of one below means something.
        WaitQuietly(50);
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0].cmd, 300) << c.name;
        EXPECT_EQ(ToHex(received[0].body), "00 00 00 07") << c.name;
        net->CloseSocket();
        net->Update();
    }
}

TEST_F(Link, BytesSplitOrBurstArriveWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int frames;
    };
    // The first case makes the client assemble each frame from single bytes; the second packs many
    // frames into one read and uses a negative command.
    const Case cases[] = {
        {"a byte per write", {"--split", "--burst", "300", "--frame-size", "23"}, 300},
        {"a burst", {"--burst", "100000", "--frame-size", "20", "--burst-cmd", "-7"}, 100000},
    };
    for (const auto& c : cases) {
        GameServerProcess server(c.args);
        received.clear();
        ASSERT_TRUE(Connect(server.port())) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return received.size() >= static_cast<size_t>(c.frames); }))
            << c.name;
        // The wait above accepts more frames than expected, so any surplus is given time to arrive
        // and the exact count is checked afterwards.
        WaitQuietly(20);
        ASSERT_EQ(received.size(), static_cast<size_t>(c.frames)) << c.name;
        for (int i = 0; i < c.frames; ++i) {
            NetMessage m(std::make_shared<engine::MemoryStream>(received[i].body));
            ASSERT_EQ(m.ReadInt(), i) << c.name;
        }
        net->CloseSocket();
        net->Update();
    }
}

// A read's frames reach the main thread as they came and are cut again there: every body size,
// several frames to a read and one frame over several reads, comes back whole and in order.
TEST_F(Link, EveryBodySizeComesBackWholeFromTheWire) {
    // With the header, 65530 makes 65535, the largest total a 16-bit length can state. A size of 0
    // is a frame that is nothing but its header, placed right after the largest one as well as
    // first.
    const size_t sizes[] = {0, 1, 4, 15, 16, 17, 1000, 20000, 65530, 0, 3};
    GameServerProcess server({});
    ASSERT_TRUE(Connect(server.port()));
    std::vector<std::vector<uint8_t>> sent;
    for (int round = 0; round < 3; ++round) {
        for (size_t n : sizes) {
            std::vector<uint8_t> body(n);
            // The content depends on position, size and round, so a body cut at the wrong place or
            // delivered in another round's place does not match.
            for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 13 + n + round);
            NetMessage m;
            m.WriteBytes(body);
            // The narrowing to 16 bits turns the wrapped difference into a negative number. The 33
            // messages get commands -20 to 12, so the sign is tested too.
            net->send(static_cast<int16_t>(sent.size() - 20), m, 1);
            sent.push_back(std::move(body));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= sent.size(); }));
    ASSERT_EQ(received.size(), sent.size());
    for (size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(received[k].cmd, static_cast<int16_t>(k - 20)) << k;
        EXPECT_EQ(received[k].body, sent[k]) << k;
    }
}

TEST_F(Link, RandomBytesFromTheServerAreSurvived) {
    GameServerProcess server({"--random", "3000000", "--seed", "9", "--mode", "stall"});
    ASSERT_TRUE(Connect(server.port()));
    WaitQuietly(300);
    // The length field has 16 bits, so no body cut from garbage can be larger than this.
    for (auto& r : received) ASSERT_LE(r.body.size(), 65535u);
    EXPECT_TRUE(net->getIsConnet()) << "garbage is cut into frames, it does not break the link";
}

TEST(NetUtil, AddressHelpers) {
    struct Case {
        const char* text;
        bool ip;
    };
    const Case cases[] = {{"127.0.0.1", true},  {"a 10.0.0.256 b", true}, {"1.2.3", false},
                          {"localhost", false}, {"::1", false},           {"1234.1.1.1", false}};
    for (const auto& c : cases) EXPECT_EQ(NetUtil::IsIPAddress(c.text), c.ip) << c.text;

    std::string out;
    // Starts as the other family, so the IPv4 expected below can only come from the call.
    NetUtil::ADDRESSFAM fam = NetUtil::ADDRESSFAM::IPv6;
    NetUtil::GetIPType("10.1.2.3", out, fam);
    EXPECT_EQ(out, "10.1.2.3");
    EXPECT_EQ(fam, NetUtil::ADDRESSFAM::IPv4);
    EXPECT_EQ(NetUtil::GetIPv6("h"), "h&&ipv4");

    // An empty name gives no value at all, which differs from the empty string returned for a name
    // that has no address in the family.
    EXPECT_FALSE(NetUtil::GetIPAddress("", NetUtil::ADDRESSFAM::IPv4).has_value());
    {
        // A name without an address of the family asked for answers "" without an error line.
        LogCapture log;
        // The "?" stands in for a missing value, so this passes only if the look-up really
        // returned an empty string.
        EXPECT_EQ(NetUtil::GetIPAddress("127.1", NetUtil::ADDRESSFAM::IPv6).value_or("?"), "");
        EXPECT_EQ(NetUtil::GetIPAddress("127.1", NetUtil::ADDRESSFAM::IPv4).value_or("?"),
                  "127.0.0.1");
        EXPECT_EQ(log.Texts(), std::vector<std::string>{});
    }
    EXPECT_EQ(NetUtil::GetIPAddress("127.0.0.1", NetUtil::ADDRESSFAM::IPv4).value_or("?"),
              "127.0.0.1");
    EXPECT_EQ(NetUtil::GetIPAddress("127.0.0.1", NetUtil::ADDRESSFAM::IPv6).value_or(""), "");
    if (NetUtil::SupportsIPv6()) {
        EXPECT_EQ(NetUtil::GetIPAddress("::1", NetUtil::ADDRESSFAM::IPv6).value_or("?"), "::1");
    }
}

}  // namespace
