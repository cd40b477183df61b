// Loopback figures through ClientNet and the main-thread drain, each against a minimal blocking
// C client on the same loopback in the same run. Starts its own gameserver (from SHELL_BIN_DIR).
//   pingpong_us <ours> <anchor>   round trip of a 16-byte body
//   burst_mps <ours> <anchor>     20-byte frames per second delivered (ours: to a C++ callback)
//   queued_bytes <ours> <frame>   resident growth per message queued undrained

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "shell/net/NetManager.h"
#include "tests/shell/net/GameServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures round trips, burst delivery and memory per queued message, running a small blocking
// socket client beside the NetManager path for the first two. The NetManager functions share one
// singleton, so each closes its connection and calls Update once more before the next takes over.
// Replies reach the counting callbacks through Update, which the functions call in a loop; the
// memory test holds back those calls on purpose. main starts a server for each chosen test and
// prints a line for it.
int Dial(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return fd;
}

// TCP may deliver a reply in pieces, so this keeps reading until all n bytes are in. It returns
// false when the peer closes (0) or on an error (negative).
bool ReadFull(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Connecting completes by callback, so Update is called until the callback has run or ten seconds
// have passed; null means it never did.
Game::NetManager* Connected(int port) {
    auto* net = Game::NetManager::Instance();
    net->Init();
    bool up = false;
    net->ConnetServer("127.0.0.1", port, [&](int) { up = true; });
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!up && Clock::now() < end) net->Update();
    return up ? net : nullptr;
}

// Keeps one message in flight: the first send is made here and each reply triggers the next from
// inside the callback. The callback stops sending at the last reply, so exactly `rounds` messages
// go out.
double PingPongOurs(int port, int rounds) {
    auto* net = Connected(port);
    if (!net) return -1;
    NetMessage body;
    body.WriteBytes(std::vector<uint8_t>(16, 7));
    int done = 0;
    net->RegisterReceiveMsgHandler([&](int16_t, std::shared_ptr<NetMessage>) {
        if (++done < rounds) net->send(1, body, 1);
    });
    auto t0 = Clock::now();
    net->send(1, body, 1);
    while (done < rounds) {
        net->Update();  // the uncapped frame loop; a frame gives up the CPU as a present would
        std::this_thread::yield();
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
    // The Update after closing lets the manager process what is still pending before the next
    // test.
    net->CloseSocket();
    net->Update();
    return us;
}

double PingPongAnchor(int port, int rounds) {
    int fd = Dial(port);
    if (fd < 0) return -1;
    // A 5-byte header and 16 bytes of body: a leading 1, the total length 21 in two bytes with the
    // high byte first, then command 1 in two bytes. The rest of the array is zero.
    uint8_t frame[21] = {1, 0, 21, 0, 1};
    uint8_t reply[21];
    auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (send(fd, frame, sizeof frame, 0) != sizeof frame || !ReadFull(fd, reply, sizeof reply))
            return -1;
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
    close(fd);
    return us;
}

// The callback is registered before connecting, so that no early frame arrives without a counter.
// Time runs from before the connect, as in BurstAnchor. A count still short after 120 seconds
// gives -1 and not a rate.
double BurstOurs(int port, long long frames) {
    auto* net = Game::NetManager::Instance();
    net->Init();
    long long got = 0;
    net->RegisterReceiveMsgHandler([&](int16_t, std::shared_ptr<NetMessage>) { ++got; });
    auto t0 = Clock::now();
    net->ConnetServer("127.0.0.1", port, nullptr);
    auto end = t0 + std::chrono::seconds(120);
    while (got < frames && Clock::now() < end) net->Update();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    net->CloseSocket();
    net->Update();
    // The callback refers to the local counter, so it is removed before this function returns.
    net->RegisterReceiveMsgHandler(nullptr);
    return got == frames ? frames / s : -1;
}

double BurstAnchor(int port, long long frames) {
    auto t0 = Clock::now();
    int fd = Dial(port);
    if (fd < 0) return -1;
    std::vector<uint8_t> buf(102400);
    size_t have = 0;
    long long got = 0;
    while (got < frames) {
        ssize_t r = recv(fd, buf.data() + have, buf.size() - have, 0);
        if (r <= 0) break;
        have += static_cast<size_t>(r);
        size_t p = 0;
        // At least 5 bytes are needed before the length can be read, and a frame is counted only
        // once all of it is present. With 50 bytes of 20-byte frames, two are counted and p stops
        // at 40.
        while (have - p >= 5) {
            size_t len = (buf[p + 1] << 8) | buf[p + 2];
            if (have - p < len) break;
            p += len;
            ++got;
        }
        // Moves the unfinished frame to the front, here the last 10 bytes, so the next recv
        // appends to it. The regions can overlap, hence memmove.
        std::memmove(buf.data(), buf.data() + p, have - p);
        have -= p;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    close(fd);
    return got == frames ? frames / s : -1;
}

// The second number in statm is the resident set in pages, so it is multiplied by the page size to
// give bytes.
long Resident() {
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double QueuedBytes(int port, int frames) {
    auto* net = Game::NetManager::Instance();
    net->Init();
    // Taken after Init, so what Init allocates is left out; what the connection itself needs is
    // still counted and is spread over the messages.
    long before = Resident();
    net->ConnetServer("127.0.0.1", port, nullptr);
    auto end = Clock::now() + std::chrono::seconds(10);
    // Update is deliberately not called here, as it would drain the queue whose size is being
    // measured.
    while (net->MsgHanlder()->queued() < static_cast<size_t>(frames) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    long after = Resident();
    net->CloseSocket();
    net->Update();  // drains (no receive callback: dropped)
    return static_cast<double>(after - before) / frames;
}

}  // namespace

// The optional argument picks one test by name; without it all three run. Each block has its own
// server object, so that server's lifetime ends with its test.
int main(int argc, char** argv) {
    engine::Log::SetQuiet(true);
    std::string what = argc > 1 ? argv[1] : "all";
    if (what == "all" || what == "pingpong") {
        nettest::GameServerProcess echo({});
        const int rounds = 20000;
        double anchor = PingPongAnchor(echo.port(), rounds);
        double ours = PingPongOurs(echo.port(), rounds);
        std::printf("pingpong_us %.2f %.2f\n", ours, anchor);
    }
    if (what == "all" || what == "burst") {
        const long long frames = 10'000'000;
        nettest::GameServerProcess burst({"--burst", std::to_string(frames), "--frame-size", "20"});
        double anchor = BurstAnchor(burst.port(), frames);
        double ours = BurstOurs(burst.port(), frames);
        std::printf("burst_mps %.0f %.0f\n", ours, anchor);
    }
    if (what == "all" || what == "memory") {
        nettest::GameServerProcess burst(
            {"--burst", "10000", "--frame-size", "20", "--mode", "stall"});
        std::printf("queued_bytes %.1f 20\n", QueuedBytes(burst.port(), 10000));
    }
    // _exit does not flush stdio buffers, so without this the figures could be lost when output
    // goes to a pipe or file.
    std::fflush(stdout);
    _exit(0);  // the I/O thread may still be winding down the last connection
}
