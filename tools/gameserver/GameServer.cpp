#include "tools/gameserver/GameServer.h"
#include "tools/gameserver/DemoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gameserver {

std::vector<uint8_t> ParseHex(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (!isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits == "-") return out;
    if (digits.size() % 2) throw std::runtime_error("odd number of hex digits: " + hex);
    for (size_t i = 0; i < digits.size(); i += 2) {
        size_t used = 0;
        int v = std::stoi(digits.substr(i, 2), &used, 16);
        if (used != 2) throw std::runtime_error("not a hex byte: " + digits.substr(i, 2));
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::map<int, std::vector<Reply>> ParseScript(const std::string& text) {
    std::map<int, std::vector<Reply>> script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string on, cmd, body, type;
        if (!(words >> on)) continue;
        try {
            if (!(words >> cmd >> body))
                throw std::runtime_error("expected: <cmd|connect> <replyCmd> <hex|->");
            Reply r;
            r.cmd = static_cast<int16_t>(std::stoi(cmd));
            r.body = ParseHex(body);
            if (words >> type) r.dataType = static_cast<uint8_t>(std::stoi(type));
            script[on == "connect" ? -1 : std::stoi(on)].push_back(std::move(r));
        } catch (const std::exception& e) {
            throw std::runtime_error("script line " + std::to_string(number) + ": " + e.what());
        }
    }
    return script;
}

std::vector<uint8_t> Frame(uint8_t dataType, int16_t cmd, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> f(5 + body.size());
    uint16_t total = static_cast<uint16_t>(f.size());
    f[0] = dataType;
    f[1] = static_cast<uint8_t>(total >> 8);
    f[2] = static_cast<uint8_t>(total);
    f[3] = static_cast<uint8_t>(static_cast<uint16_t>(cmd) >> 8);
    f[4] = static_cast<uint8_t>(cmd);
    std::copy(body.begin(), body.end(), f.begin() + 5);
    return f;
}

namespace {

class Connection {
public:
    Connection(int fd, const Options& o) : fd_(fd), o_(o) {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() { ::close(fd_); }

    void Run() {
        if (o_.mode == "demo") {
            demo::ServeConnection(fd_, stdout, o_.noticeMs);
            return;
        }
        if (!Send(o_.onConnect)) return;
        if (auto it = o_.script.find(-1); it != o_.script.end())
            for (auto& r : it->second)
                if (!Send(Frame(r.dataType, r.cmd, r.body))) return;
        if (o_.randomBytes && !SendRandom()) return;
        if (o_.burst && !SendBurst()) return;
        if (o_.mode == "stall") {
            // Reads nothing; waits for the peer to go away.
            char c;
            while (::recv(fd_, &c, 1, MSG_PEEK) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (o_.mode == "sink") {
            if (o_.stallMs) std::this_thread::sleep_for(std::chrono::milliseconds(o_.stallMs));
            long long total = 0;
            char buf[65536];
            for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) total += n;
            std::printf("received %lld\n", total);
            std::fflush(stdout);
            return;
        }
        ServeFrames();
    }

private:
    bool Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }

    bool Send(const uint8_t* p, size_t n) {
        while (n > 0) {
            size_t k = o_.split ? 1 : n;
            if (o_.closeAfter) {
                if (written_ >= o_.closeAfter) return false;
                k = std::min<size_t>(k, static_cast<size_t>(o_.closeAfter - written_));
            }
            ssize_t w = ::send(fd_, p, k, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
            written_ += w;
            if (o_.closeAfter && written_ >= o_.closeAfter) return false;
        }
        return true;
    }

    bool SendRandom() {
        std::mt19937 rng(o_.seed);
        std::vector<uint8_t> chunk(4096);
        for (long long left = o_.randomBytes; left > 0;) {
            size_t k = static_cast<size_t>(
                std::min<long long>(left, static_cast<long long>(chunk.size())));
            for (size_t i = 0; i < k; ++i) chunk[i] = static_cast<uint8_t>(rng());
            if (!Send(chunk.data(), k)) return false;
            left -= static_cast<long long>(k);
        }
        return true;
    }

    // Frames of frameSize bytes whose body starts with a big-endian sequence number.
    bool SendBurst() {
        const size_t size = static_cast<size_t>(o_.frameSize);
        const size_t perChunk = std::max<size_t>(1, 65536 / size);
        std::vector<uint8_t> body(size - 5, 0xAB);
        auto frame = Frame(1, static_cast<int16_t>(o_.burstCmd), body);
        std::vector<uint8_t> chunk;
        chunk.reserve(perChunk * size);
        uint32_t seq = 0;
        for (long long left = o_.burst; left > 0;) {
            size_t count =
                static_cast<size_t>(std::min<long long>(left, static_cast<long long>(perChunk)));
            chunk.clear();
            for (size_t i = 0; i < count; ++i, ++seq) {
                size_t at = chunk.size();
                chunk.insert(chunk.end(), frame.begin(), frame.end());
                for (size_t b = 0; b < 4 && 5 + b < size; ++b)
                    chunk[at + 5 + b] = static_cast<uint8_t>(seq >> (24 - 8 * b));
            }
            if (!Send(chunk.data(), chunk.size())) return false;
            left -= static_cast<long long>(count);
        }
        return true;
    }

    void ServeFrames() {
        std::vector<uint8_t> in;
        uint8_t buf[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.insert(in.end(), buf, buf + n);
            size_t p = 0;
            std::vector<uint8_t> out;
            while (in.size() - p >= 5) {
                size_t length = (in[p + 1] << 8) | in[p + 2];
                if (length < 5) return;  // a peer that sends this has lost the frame boundaries
                if (in.size() - p < length) break;
                int16_t cmd = static_cast<int16_t>((in[p + 3] << 8) | in[p + 4]);
                if (o_.mode == "echo") {
                    out.insert(out.end(), in.begin() + p, in.begin() + p + length);
                } else if (o_.mode == "mirror" && length <= 65530) {
                    // The whole received frame, header included, as the body of the reply.
                    auto f = Frame(1, cmd,
                                   std::vector<uint8_t>(in.begin() + p, in.begin() + p + length));
                    out.insert(out.end(), f.begin(), f.end());
                } else if (auto it = o_.script.find(cmd); it != o_.script.end()) {
                    for (auto& r : it->second) {
                        auto f = Frame(r.dataType, r.cmd, r.body);
                        out.insert(out.end(), f.begin(), f.end());
                    }
                }
                p += length;
            }
            in.erase(in.begin(), in.begin() + p);
            if (!out.empty() && !Send(out)) return;
        }
    }

    int fd_;
    const Options& o_;
    long long written_ = 0;
};

bool IsLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace

int Serve(const Options& o) {
    // Loopback only: this peer is for tests and the demo and must not be reachable from outside.
    if (!IsLoopback(o.host)) {
        std::cerr << "gameserver: --host must be a loopback address (127.0.0.1 or ::1)\n";
        return 2;
    }
    bool v6 = o.host == "::1";
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::perror("gameserver: socket");
        return 1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(o.port));
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(o.port));
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) < 0 || ::listen(fd, 16) < 0) {
        std::perror("gameserver: bind");
        return 1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    std::printf("%d\n", port);
    std::fflush(stdout);
    signal(SIGPIPE, SIG_IGN);

    std::atomic<int> active{0};
    std::vector<std::thread> threads;
    for (int served = 0; o.maxConnections == 0 || served < o.maxConnections; ++served) {
        int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        ++active;
        threads.emplace_back([c, &o, &active] {
            Connection(c, o).Run();
            --active;
        });
    }
    for (auto& t : threads) t.join();
    ::close(fd);
    return 0;
}

}  // namespace gameserver
