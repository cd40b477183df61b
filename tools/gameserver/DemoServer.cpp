/*
 * Answers the demo game's requests on one connected socket and pushes a single notice some time
 * after the first hero list. Session::Run waits in poll, collects received bytes until a frame is
 * whole, and passes its body to Handle as a Reader. Handle checks the request, builds the answer
 * in a Body and sends it through Send, which adds the header with Frame. The login flag and the
 * notice timer live in the Session, so connections do not affect one another.
 */
#include "tools/gameserver/DemoServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "tools/gameserver/GameServer.h"

namespace gameserver::demo {

// Shifting the unsigned copy keeps the sign out of it: -2 becomes 0xFFFE and is written FF FE.
void Body::Short(int16_t v) {
    auto u = static_cast<uint16_t>(v);
    bytes.push_back(static_cast<uint8_t>(u >> 8));
    bytes.push_back(static_cast<uint8_t>(u));
}

// High byte first: 88888 is written 00 01 5B 38.
void Body::Int(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(u >> s));
}

void Body::Long(int64_t v) {
    auto u = static_cast<uint64_t>(v);
    for (int s = 56; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(u >> s));
}

// Text past 65535 bytes is cut, since the count has 16 bits. The casts only carry the bit pattern
// through Short: a length of 40000 goes out as 9C 40.
void Body::String(const std::string& s) {
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    Short(static_cast<int16_t>(static_cast<uint16_t>(n)));
    bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

uint8_t Reader::Byte() {
    if (at + 1 > n) throw std::runtime_error("body ends early");
    return p[at++];
}

// The bounds check comes before the read, so a failed call leaves `at` where it was.
int16_t Reader::Short() {
    if (at + 2 > n) throw std::runtime_error("body ends early");
    auto v = static_cast<int16_t>((p[at] << 8) | p[at + 1]);
    at += 2;
    return v;
}

// The bytes are widened to unsigned first; a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
int32_t Reader::Int() {
    if (at + 4 > n) throw std::runtime_error("body ends early");
    uint32_t v = (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) |
                 (uint32_t(p[at + 2]) << 8) | p[at + 3];
    at += 4;
    return static_cast<int32_t>(v);
}

// The cast back to unsigned undoes Short's sign, so counts from 32768 up stay positive. A count of
// 0 gives an empty string.
std::string Reader::String() {
    size_t len = static_cast<uint16_t>(Short());
    if (at + len > n) throw std::runtime_error("string runs past the body");
    std::string s(reinterpret_cast<const char*>(p + at), len);
    at += len;
    return s;
}

namespace {

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer into a
// false result instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// The hero of card `id`: a picture, stars and power that every run gives alike.
void AppendHero(Body& b, int id) {
    // Unsigned arithmetic wraps, so the hash depends on the id alone. Stars fall in 1..5 and power
    // in 1000..9999: id 1 gets picture 1, 3 stars and power 2779.
    uint32_t h = static_cast<uint32_t>(id) * 2654435761u;
    b.Int(id);
    b.Short(static_cast<int16_t>(id % kPictures));
    b.Byte(static_cast<uint8_t>(1 + (h >> 13) % 5));
    b.Int(static_cast<int32_t>(1000 + (h >> 7) % 9000));
}

// State of one connection. The socket is borrowed: nothing here closes it.
class Session {
public:
    Session(int fd, std::FILE* log, int noticeMs) : fd_(fd), log_(log), noticeMs_(noticeMs) {}

    void Run() {
        std::vector<uint8_t> in;
        uint8_t buf[65536];
        for (;;) {
            int timeout = -1;
            // The wait is worked out anew in each round, so incoming traffic does not restart the
            // delay. It is held at 0 or above because a negative timeout makes poll wait forever.
            if (noticeDue_) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *noticeDue_ - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<long long>(0, left.count()));
            }
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, timeout);
            if (r == 0) {
                // Cleared before sending; otherwise the next poll would time out at once and push
                // the notice again.
                noticeDue_.reset();
                Body b;
                b.String(
                    "Server notice: the Peach Garden event starts tonight, double rewards for "
                    "every card!");
                if (!Send(kNotice, b, "NOTICE")) return;
                continue;
            }
            if (r < 0) return;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.insert(in.end(), buf, buf + n);
            size_t at = 0;
            while (in.size() - at >= 5) {
                // The length counts the 5 header bytes: a LOGIN with "lu_bu" and "1001" has a body
                // of 7 + 6 = 13 bytes and a length of 18. Anything below 5 would give the Reader a
                // wrapped size.
                size_t length = (size_t(in[at + 1]) << 8) | in[at + 2];
                if (length < 5) {
                    Report(log_, "frame length " + std::to_string(length) +
                                     " is below the header size; closing");
                    return;
                }
                if (in.size() - at < length) break;
                auto cmd = static_cast<int16_t>((in[at + 3] << 8) | in[at + 4]);
                // The Reader points into `in`, so Handle has to be done with it before the erase
                // below.
                if (!Handle(cmd, Reader{in.data() + at + 5, length - 5})) return;
                at += length;
            }
            // Keeps the start of an incomplete frame for the next recv.
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

private:
    bool Send(int16_t cmd, const Body& b, const std::string& what) {
        Report(log_, "sent " + std::to_string(cmd) + " " + what + " (" +
                         std::to_string(b.bytes.size()) + " bytes)");
        return SendAll(fd_, Frame(1, cmd, b.bytes));
    }

    bool Fail(int16_t cmd, const std::string& why) {
        Report(log_, "refused " + std::to_string(cmd) + ": " + why);
        Body b;
        b.Short(cmd);
        b.String(why);
        return Send(kError, b, "ERROR");
    }

    // False means that sending failed and ends the connection. A refused request is answered with
    // ERROR and the connection stays open, also when the Reader throws on a short body.
    bool Handle(int16_t cmd, Reader body) {
        try {
            if (cmd == kLogin) {
                std::string account = body.String();
                std::string uid = body.String();
                Report(log_, "received 1001 LOGIN account=" + account + " uid=" + uid);
                if (account.empty()) return Fail(cmd, "empty account");
                loggedIn_ = true;
                Body b;
                b.Int(0);
                b.String(account);
                b.Int(42);
                b.Int(88888);
                b.Long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
                return Send(kLoginOk, b, "LOGIN_OK");
            }
            if (cmd == kHeroes) {
                int count = body.Int();
                Report(log_, "received 1003 HEROES count=" + std::to_string(count));
                if (!loggedIn_) return Fail(cmd, "not logged in");
                // At the limit the body is 4 + 1000 x 11 = 11004 bytes, well within the 16-bit
                // frame length.
                if (count < 0 || count > kMaxHeroes) return Fail(cmd, "count outside 0..1000");
                Body b;
                b.Int(count);
                for (int i = 0; i < count; ++i) AppendHero(b, i + 1);
                if (!Send(kHeroList, b, "HEROES count=" + std::to_string(count))) return false;
                // The timer is armed once per connection, and only after the list has been sent.
                if (!noticeSent_) {
                    noticeSent_ = true;
                    noticeDue_ =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(noticeMs_);
                }
                return true;
            }
            Report(log_, "received " + std::to_string(cmd) + " (unknown command)");
            return Fail(cmd, "unknown command");
        } catch (const std::exception& e) {
            return Fail(cmd, e.what());
        }
    }

    int fd_;
    std::FILE* log_;
    bool loggedIn_ = false;
    int noticeMs_;
    bool noticeSent_ = false;
    // Empty while no notice is pending, which lets poll wait without a limit.
    std::optional<std::chrono::steady_clock::time_point> noticeDue_;
};

}  // namespace

void ServeConnection(int fd, std::FILE* log, int noticeMs) {
    Report(log, "connection opened");
    Session(fd, log, noticeMs).Run();
    Report(log, "connection closed");
}

}  // namespace gameserver::demo
