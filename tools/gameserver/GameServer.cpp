/*
 * Runs a loopback TCP peer whose behaviour is chosen by Options: it can echo, mirror, replay a
 * script, hand frames to Lua, run the demo, stall, or just count bytes. Serve loads the Lua
 * script, binds, prints the port, and gives each accepted socket a thread with its own Connection.
 * Connection::Run picks the mode, and its Serve sends the opening bytes before it reads frames.
 * Outside demo mode, writes go through one Send, which applies the byte limits. The connections
 * share the options, the Lua server, the log lock and the flag that allows a single drop.
 */
#include "tools/gameserver/GameServer.h"
#include "tools/gameserver/DemoServer.h"
#include "tools/gameserver/LuaServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace gameserver {

namespace {

// -1 marks a character that is no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of `hex` (whitespace between digits ignored); on a fault, `bad` is the index in
// `hex` it is at and the result says what it is.
std::string HexBytes(std::string_view hex, std::vector<uint8_t>& out, size_t& bad) {
    // A lone "-" stands for an empty body, so that a script line can still have its third column.
    out.clear();
    size_t first = hex.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && hex.substr(first) == "-") return {};
    // `high` holds the first digit of a pair, or -1 between pairs. Whitespace does not reset it,
    // so "0 a" is the one byte 0a.
    int high = -1;
    size_t highAt = 0;
    for (size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        if (isspace(static_cast<unsigned char>(c))) continue;
        int v = HexValue(c);
        if (v < 0) {
            bad = i;
            return std::string("'") + c + "' is not a hex digit";
        }
        if (high < 0) {
            high = v;
            highAt = i;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        // Points at the digit left without a partner: in "0a f" that is index 3.
        bad = highAt;
        return "odd number of hex digits (the last byte has one)";
    }
    return {};
}

// A whole-token integer within [lo, hi].
std::optional<long> IntegerIn(std::string_view token, long lo, long hi) {
    // from_chars stops at the first character it cannot use, so "12x" is refused by the end check.
    // Empty text and numbers too big for a long come back as errors, and a leading plus sign is
    // not accepted.
    long v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || end != token.data() + token.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// `text` is a view into the line given to Tokens, so that line must stay alive and unchanged while
// the token is in use.
struct Token {
    std::string_view text;
    size_t column;  // 1-based
};

std::vector<Token> Tokens(std::string_view line) {
    std::vector<Token> out;
    for (size_t i = 0; i < line.size();) {
        if (isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) ++i;
        out.push_back({line.substr(start, i - start), start + 1});
    }
    return out;
}

}  // namespace

// Throws on bad input, with a position counted from 1. Empty text and "-" give no bytes.
std::vector<uint8_t> ParseHex(const std::string& hex) {
    std::vector<uint8_t> out;
    size_t bad = 0;
    if (std::string why = HexBytes(hex, out, bad); !why.empty())
        throw std::runtime_error("hex \"" + hex + "\", position " + std::to_string(bad + 1) + ": " +
                                 why);
    return out;
}

std::map<int, std::vector<Reply>> ParseScript(const std::string& text) {
    std::map<int, std::vector<Reply>> script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches an editor's.
        ++number;
        // Has to come before Tokens, whose views would not survive a change to the line. Cutting
        // the tail leaves the columns before it as they were.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::vector<Token> t = Tokens(line);
        if (t.empty()) continue;
        // Always throws, so the code after a check can rely on it: t[1] and t[2] are read only
        // once the size is known.
        auto fail = [&](size_t column, const std::string& why) {
            throw std::runtime_error("script line " + std::to_string(number) + ", column " +
                                     std::to_string(column) + ": " + why);
        };
        auto quoted = [](std::string_view s) { return "\"" + std::string(s) + "\""; };
        constexpr const char* kForm = " (lines are <cmd|connect> <replyCmd> <hex|-> [dataType])";
        // connect is stored under -1, the key that Connection::Serve looks up when a connection
        // opens.
        std::optional<long> on =
            t[0].text == "connect" ? std::optional<long>(-1) : IntegerIn(t[0].text, -32768, 32767);
        if (!on)
            fail(t[0].column, quoted(t[0].text) +
                                  " is not a command: a number from -32768 to 32767, or connect");
        if (t.size() < 2)
            fail(line.size() + 1, std::string("the reply command is missing") + kForm);
        if (t.size() < 3) fail(line.size() + 1, std::string("the reply body is missing") + kForm);
        Reply r;
        auto cmd = IntegerIn(t[1].text, -32768, 32767);
        if (!cmd)
            fail(t[1].column,
                 quoted(t[1].text) + " is not a reply command: a number from -32768 to 32767");
        r.cmd = static_cast<int16_t>(*cmd);
        // `bad` counts from 0 within the token and the column from 1 within the line, so their sum
        // is the column at fault: in "1001 1002 0g" the body starts at column 11 and the g is at
        // 12.
        size_t bad = 0;
        if (std::string why = HexBytes(t[2].text, r.body, bad); !why.empty())
            fail(t[2].column + bad, "in the body " + quoted(t[2].text) + ": " + why);
        // The frame length has 16 bits and includes the header, so a body over 65530 bytes could
        // not be framed.
        if (r.body.size() > kMaxBody)
            fail(t[2].column, "a body of " + std::to_string(r.body.size()) + " bytes (at most " +
                                  std::to_string(kMaxBody) + ")");
        if (t.size() > 3) {
            auto type = IntegerIn(t[3].text, 0, 255);
            if (!type)
                fail(t[3].column,
                     quoted(t[3].text) + " is not a data type: a number from 0 to 255");
            r.dataType = static_cast<uint8_t>(*type);
        }
        if (t.size() > 4) fail(t[4].column, "unexpected " + quoted(t[4].text) + kForm);
        // Lines for the same command add up, and their replies are sent in the order of the
        // script.
        script[static_cast<int>(*on)].push_back(std::move(r));
    }
    return script;
}

// Header and body in one buffer: data type, total length, command, both numbers high byte first.
// Frame(1, 1002, {0x0a}) gives 01 00 06 03 EA 0A. The body may have at most 65530 bytes, since the
// length is cut to 16 bits.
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
std::mutex reportLock;  // connections run on threads of their own
}  // namespace

// A null log means silence. The flush lets a program reading through a pipe see the line at once,
// as piped output is otherwise held in a buffer.
void Report(std::FILE* log, const std::string& line) {
    if (!log) return;
    std::lock_guard<std::mutex> hold(reportLock);
    std::fprintf(log, "gameserver: %s\n", line.c_str());
    std::fflush(log);
}

// The bytes 0a ff sent as command 1002 with data type 1 read "1002 (2 bytes: 0a ff)". Other data
// types are named in front of the size, and of a long body only the first 16 bytes are shown. With
// n at 0 `body` is not read.
std::string DescribeFrame(int16_t cmd, const uint8_t* body, size_t n, uint8_t dataType) {
    constexpr size_t kShown = 16;
    std::string text = std::to_string(cmd) + " (";
    if (dataType != 1) text += "data type " + std::to_string(dataType) + ", ";
    text += std::to_string(n) + (n == 1 ? " byte" : " bytes");
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < n && i < kShown; ++i) {
        text += i ? ' ' : ':';
        if (!i) text += ' ';
        text += digits[body[i] >> 4];
        text += digits[body[i] & 15];
    }
    if (n > kShown) text += " ...";
    return text + ")";
}

namespace {

// The one connection --drop-once-after cuts.
std::atomic<bool> dropDone{false};

// Owns the socket and closes it on destruction. `o` is kept by reference and `lua` as a plain
// pointer, so both must outlive the connection; gameserver::Serve sees to that by joining its
// threads.
class Connection : public Peer {
public:
    Connection(int fd, const Options& o, LuaServer* lua) : fd_(fd), o_(o), lua_(lua) {
        // Without TCP_NODELAY the system may hold back small writes to join them, which would blur
        // the single-byte writes of the split option.
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() override { ::close(fd_); }

    void Run() {
        // The demo writes to the socket itself, so onConnect, split and the byte limits of this
        // class do not apply to it.
        if (o_.mode == "demo") {
            demo::ServeConnection(fd_, stdout, o_.noticeMs);
            return;
        }
        bool logged = (o_.mode == "script" || o_.mode == "lua") && !o_.quiet;
        log_ = logged ? stdout : nullptr;
        Report(log_, "connection opened");
        Serve();
        Report(log_, "connection closed");
    }

    // Logged before the write, so the line stands ahead of whatever the peer does in answer.
    bool SendFrame(uint8_t dataType, int16_t cmd, const std::vector<uint8_t>& body) override {
        Report(log_, "sent " + DescribeFrame(cmd, body.data(), body.size(), dataType));
        return Send(Frame(dataType, cmd, body));
    }
    // shutdown wakes a recv that is blocked in ServeFrames, while the descriptor stays taken until
    // the destructor. Closing it here could let a new connection get the same number while this
    // one still uses it.
    void Close() override {
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
    }

private:
    void Serve() {
        // These raw bytes come first in every mode that gets here, and they count towards the byte
        // limits.
        if (!Send(o_.onConnect)) return;
        if (o_.mode == "lua") {
            // The Lua server is given a reference to this object, so Closed must follow before Run
            // returns and the object is destroyed.
            int conn = lua_->Opened(*this);
            conn_ = conn;
            ServeFrames();
            lua_->Closed(conn);
            conn_ = 0;
            return;
        }
        if (auto it = o_.script.find(-1); it != o_.script.end())
            for (auto& r : it->second)
                if (!SendFrame(r.dataType, r.cmd, r.body)) return;
        if (o_.randomBytes && !SendRandom()) return;
        if ((o_.burst || o_.flood) && !SendBurst()) return;
        if (o_.mode == "stall") {
            // Reads nothing; waits for the peer to go away.
            char c;
            // MSG_PEEK leaves the byte in the receive buffer, so nothing is drained and the peer's
            // writes back up once the buffers are full. With a byte waiting recv returns at once,
            // and the sleep keeps the loop from spinning.
            while (::recv(fd_, &c, 1, MSG_PEEK) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (o_.mode == "sink") {
            // The pause comes before the first read, so the peer meets full buffers for a while
            // and then a reader that catches up.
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

    bool Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }

    // Writes, cut short where --close-after or --drop-once-after ends the connection.
    bool Send(const uint8_t* p, size_t n) {
        while (n > 0) {
            // Split sends a byte per call, so the peer has to cope with frames arriving in pieces.
            size_t k = o_.split ? 1 : n;
            // Asked again in every round, because another connection may take the single drop in
            // the meantime.
            long long limit = Limit();
            if (limit) {
                if (written_ >= limit) return Cut();
                // Stops exactly on the limit: with a limit of 10, 8 bytes written and 5 to go,
                // only 2 more are sent.
                k = std::min<size_t>(k, static_cast<size_t>(limit - written_));
            }
            ssize_t w = ::send(fd_, p, k, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
            written_ += w;
            if (limit && written_ >= limit) return Cut();
        }
        return true;
    }
    // The byte count after which this connection ends (0: none).
    long long Limit() {
        // closeAfter wins over dropOnceAfter and holds for each connection, not just one.
        if (o_.closeAfter) return o_.closeAfter;
        // Once dropDone is set, the limit remains only for the connection that took the drop;
        // `dropping_` is how it knows itself.
        if (o_.dropOnceAfter && (dropping_ || !dropDone.load())) return o_.dropOnceAfter;
        return 0;
    }
    bool Cut() {
        if (!o_.closeAfter && o_.dropOnceAfter && !dropping_) {
            // Another connection may have reached its limit first: only one is dropped.
            bool expected = false;
            if (!dropDone.compare_exchange_strong(expected, true)) return true;
            dropping_ = true;
        }
        // A caller may send again after the cut and land here once more; the check keeps the
        // closing line from being logged twice.
        if (!closed_)
            Report(log_,
                   "closing the connection after " + std::to_string(written_) + " bytes written");
        Close();
        return false;
    }

    bool SendRandom() {
        // The C++ standard fixes the output of mt19937, so a test can build the same bytes from
        // the seed. Each connection starts the sequence afresh.
        std::mt19937 rng(o_.seed);
        std::vector<uint8_t> chunk(4096);
        for (long long left = o_.randomBytes; left > 0;) {
            // The last chunk is the remainder: 10000 bytes go out as 4096, 4096 and 1808.
            size_t k = static_cast<size_t>(
                std::min<long long>(left, static_cast<long long>(chunk.size())));
            for (size_t i = 0; i < k; ++i) chunk[i] = static_cast<uint8_t>(rng());
            if (!Send(chunk.data(), k)) return false;
            left -= static_cast<long long>(k);
        }
        return true;
    }

    // Frames of frameSize bytes whose body starts with a big-endian sequence number; without
    // end in flood mode, until the peer goes away.
    bool SendBurst() {
        // frameSize must be at least 5, as the subtraction below is unsigned, and at most 65535 to
        // fit the length field.
        const size_t size = static_cast<size_t>(o_.frameSize);
        // Frames are grouped into writes of about 64 KiB: at 1000 bytes a frame that is 65 frames.
        // The lower bound of 1 keeps the loop moving for very large frames.
        const size_t perChunk = std::max<size_t>(1, 65536 / size);
        std::vector<uint8_t> body(size - 5, 0xAB);
        auto frame = Frame(1, static_cast<int16_t>(o_.burstCmd), body);
        std::vector<uint8_t> chunk;
        chunk.reserve(perChunk * size);
        uint32_t seq = 0;
        for (long long left = o_.flood ? perChunk : o_.burst; left > 0;) {
            size_t count =
                static_cast<size_t>(std::min<long long>(left, static_cast<long long>(perChunk)));
            chunk.clear();
            // `seq` runs on across chunks, so a gap or a repeat shows at the receiver.
            for (size_t i = 0; i < count; ++i, ++seq) {
                size_t at = chunk.size();
                chunk.insert(chunk.end(), frame.begin(), frame.end());
                // The second condition keeps the number inside a frame whose body has fewer than
                // four bytes.
                for (size_t b = 0; b < 4 && 5 + b < size; ++b)
                    chunk[at + 5 + b] = static_cast<uint8_t>(seq >> (24 - 8 * b));
            }
            if (!Send(chunk.data(), chunk.size())) return false;
            // In flood mode `left` never falls, so only a failed Send ends the loop.
            if (!o_.flood) left -= static_cast<long long>(count);
        }
        return true;
    }

    // Cuts the byte stream into frames and answers them by mode. Replies to frames that arrived
    // together are gathered in `out` and sent in one go, in the order of the requests. An
    // incomplete frame stays in `in` until more bytes come.
    void ServeFrames() {
        std::vector<uint8_t> in;
        uint8_t buf[65536];
        while (!closed_) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.insert(in.end(), buf, buf + n);
            size_t p = 0;
            std::vector<uint8_t> out;
            while (in.size() - p >= 5 && !closed_) {
                size_t length = (in[p + 1] << 8) | in[p + 2];
                if (length < 5) {
                    // A peer that sends this has lost the frame boundaries.
                    Report(log_, "frame length " + std::to_string(length) +
                                     " is below the header size; closing");
                    return;
                }
                if (in.size() - p < length) break;
                int16_t cmd = static_cast<int16_t>((in[p + 3] << 8) | in[p + 4]);
                const uint8_t* body = in.data() + p + 5;
                // Echo returns the frame unchanged, data type included. Mirror wraps it in a new
                // header, so 8 bytes come back as 13; a frame too long to be wrapped gets no
                // reply. In a mode that matches no branch frames are read and dropped.
                if (o_.mode == "echo") {
                    out.insert(out.end(), in.begin() + p, in.begin() + p + length);
                } else if (o_.mode == "mirror" && length <= kMaxBody) {
                    // The whole received frame, header included, as the body of the reply.
                    auto f = Frame(1, cmd,
                                   std::vector<uint8_t>(in.begin() + p, in.begin() + p + length));
                    out.insert(out.end(), f.begin(), f.end());
                } else if (o_.mode == "lua") {
                    // Logged by the script's thread, in order with what it sends.
                    lua_->Message(conn_, cmd, std::vector<uint8_t>(body, body + length - 5), in[p]);
                } else if (o_.mode == "script") {
                    Report(log_, "received " + DescribeFrame(cmd, body, length - 5, in[p]));
                    auto it = o_.script.find(cmd);
                    if (it == o_.script.end()) Report(log_, "no reply to " + std::to_string(cmd));
                    // The replies have bodies that ParseScript has already checked against
                    // kMaxBody, so they can be framed without another test.
                    if (it != o_.script.end())
                        for (auto& r : it->second) {
                            Report(log_, "sent " + DescribeFrame(r.cmd, r.body.data(),
                                                                 r.body.size(), r.dataType));
                            auto f = Frame(r.dataType, r.cmd, r.body);
                            out.insert(out.end(), f.begin(), f.end());
                        }
                }
                p += length;
            }
            // Frames already handled go; `body` pointed into this buffer, which is why Lua was
            // given a copy.
            in.erase(in.begin(), in.begin() + p);
            if (!out.empty() && !Send(out)) return;
        }
    }

    int fd_;
    const Options& o_;
    LuaServer* lua_;
    std::FILE* log_ = nullptr;
    // Counts everything sent on this connection, raw opening bytes included.
    long long written_ = 0;
    bool dropping_ = false;  // this connection holds the one drop
    // Atomic because Close may be called from the Lua script's thread while ServeFrames reads it.
    std::atomic<bool> closed_{false};
    int conn_ = 0;  // lua mode: the script's number of this connection
};

bool IsLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace

// Returns 2 for a refused host or a Lua script that fails to load, 1 for a socket error, and 0
// after maxConnections connections have been served.
int Serve(const Options& o) {
    // Loopback only: this peer is for tests and the demo and must not be reachable from outside.
    if (!IsLoopback(o.host)) {
        std::cerr << "gameserver: --host must be a loopback address (127.0.0.1 or ::1)\n";
        return 2;
    }
    // The script is loaded before the port is printed: a script that fails is the only output.
    std::unique_ptr<LuaServer> lua;
    if (o.mode == "lua") {
        try {
            lua = std::make_unique<LuaServer>(o.luaScript, o.quiet ? nullptr : stdout);
        } catch (const std::exception& e) {
            std::cerr << "gameserver: " << e.what() << "\n";
            return 2;
        }
    }
    // localhost is bound as IPv4; only "::1" selects IPv6.
    bool v6 = o.host == "::1";
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::perror("gameserver: socket");
        return 1;
    }
    int one = 1;
    // Lets a restarted server bind a port whose earlier connections are still in TIME_WAIT.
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
    // With port 0 the system picks a free one, so the number to print has to be read back from the
    // socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    std::printf("%d\n", port);
    // A parent process waiting for the port on a pipe would otherwise not get it until the buffer
    // is flushed.
    std::fflush(stdout);
    // The socket writes already pass MSG_NOSIGNAL; this covers stdout too, when the program
    // reading it has gone.
    signal(SIGPIPE, SIG_IGN);

    std::atomic<int> active{0};
    std::vector<std::thread> threads;
    // A maxConnections of 0 means no limit, and the loop then does not end.
    for (int served = 0; o.maxConnections == 0 || served < o.maxConnections; ++served) {
        int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        ++active;
        // `c` is captured by value because the loop variable is gone after this round. The
        // references stay valid because the threads are joined before this function returns.
        threads.emplace_back([c, &o, &active, &lua] {
            Connection(c, o, lua.get()).Run();
            --active;
        });
    }
    // Must finish before `lua` is destroyed, as the connections still call into it.
    for (auto& t : threads) t.join();
    ::close(fd);
    return 0;
}

}  // namespace gameserver
