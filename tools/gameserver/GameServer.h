#pragma once
// A protocol peer of the game client on loopback: frames of data-type byte, big-endian total
// length (header included), big-endian command and body. Echo, scripted replies and fault modes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace gameserver {

struct Reply {
    int16_t cmd = 0;
    uint8_t dataType = 1;
    std::vector<uint8_t> body;
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string mode =
        "echo";  // echo | mirror (frame as reply body) | script | lua | stall | sink | demo
    std::map<int, std::vector<Reply>> script;  // command -> replies; key -1: on connect
    std::string luaScript;                     // lua mode: the server's script file
    std::vector<uint8_t> onConnect;            // raw bytes written first on every connection
    long long closeAfter = 0;                  // close after writing this many bytes (0: never)
    long long dropOnceAfter = 0;  // the first connection to write this many bytes is closed
    bool quiet = false;           // script and lua modes: no line per frame
    bool split = false;           // every outgoing byte in its own write
    long long burst = 0;          // frames sent on connect
    bool flood = false;           // burst frames without end
    int frameSize = 20;           // total size of a burst frame
    int burstCmd = 1;
    long long randomBytes = 0;  // random bytes sent on connect
    unsigned seed = 1;
    int stallMs = 0;         // sink: wait this long before reading
    int maxConnections = 0;  // exit after serving this many (0: never)
    int noticeMs = 1000;     // demo: the notice follows the first hero list after this long
};

// The largest body a frame carries: its 16-bit length counts the 5 header bytes too.
constexpr size_t kMaxBody = 65535 - 5;

// Parses a script file: lines "<cmd|connect> <replyCmd> <hex body|-> [dataType]", '#' comments.
// Every line of a command adds a reply, sent in file order; the data type defaults to 1.
// Throws std::runtime_error naming the line, the column and the token of a malformed one
// ("script line 3, column 9: ...").
std::map<int, std::vector<Reply>> ParseScript(const std::string& text);
// Hex bytes, spaces allowed between them; "-" is none. Throws naming the offending digit.
std::vector<uint8_t> ParseHex(const std::string& hex);
std::vector<uint8_t> Frame(uint8_t dataType, int16_t cmd, const std::vector<uint8_t>& body);

// Binds, prints the port on its own line, serves; returns the exit status.
int Serve(const Options& options);

// "gameserver: <line>" on `log`, whole lines from every connection's thread.
void Report(std::FILE* log, const std::string& line);
// "1001 (4 bytes: 00 00 00 07)": a frame's command and the start of its body, for the log.
std::string DescribeFrame(int16_t cmd, const uint8_t* body, size_t n, uint8_t dataType = 1);

}  // namespace gameserver
