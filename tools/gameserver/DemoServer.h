#pragma once
// The demo game's server side (gameserver --mode demo): login, the hero list and a pushed
// notice, in the client's big-endian protocol. Bodies are NetMessage fields: 32-bit ints,
// 16-bit shorts, 64-bit longs, bytes, and strings as an unsigned 16-bit byte count + UTF-8.
//
//   client -> server                          server -> client
//   1001 LOGIN     string account, string uid  1002 LOGIN_OK  int result, string name,
//                                                             int level, int gold, long timeMs
//   1003 HEROES    int count (at most 1000)    1004 HEROES    int count, then per hero:
//                                                             int id, short picture, byte stars,
//                                                             int power
//                                              2001 NOTICE    string text (pushed once,
//                                                             `noticeMs` after the hero list)
//   anything else                              9999 ERROR     short command, string why
//
// Every frame received is reported on `log` as one line ("gameserver: received 1001 LOGIN
// account=lu_bu uid=1001"), every frame sent as "gameserver: sent 1002 LOGIN_OK ...".

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gameserver {

namespace demo {

constexpr int16_t kLogin = 1001, kLoginOk = 1002, kHeroes = 1003, kHeroList = 1004, kNotice = 2001,
                  kError = 9999;
constexpr int kMaxHeroes = 1000;
constexpr int kPictures = 12;  // card pictures in the demo's atlas

// Big-endian body writer and reader (the reader throws std::runtime_error past the end).
struct Body {
    std::vector<uint8_t> bytes;
    void Byte(uint8_t v) { bytes.push_back(v); }
    void Short(int16_t v);
    void Int(int32_t v);
    void Long(int64_t v);
    void String(const std::string& s);
};

struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    uint8_t Byte();
    int16_t Short();
    int32_t Int();
    std::string String();
};

// Serves one connection until the peer closes it. Returns when the socket fails or closes.
void ServeConnection(int fd, std::FILE* log, int noticeMs = 1000);

}  // namespace demo

}  // namespace gameserver
