#pragma once
// A protocol peer of the game client on loopback: frames of data-type byte, big-endian total
// length (header included), big-endian command and body. Echo, scripted replies and fault modes.

#include <cstdint>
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
        "echo";  // echo | mirror (frame as reply body) | script | stall | sink | demo
    std::map<int, std::vector<Reply>> script;  // command -> replies; key -1: on connect
    std::vector<uint8_t> onConnect;            // raw bytes written first on every connection
    long long closeAfter = 0;                  // close after writing this many bytes (0: never)
    bool split = false;                        // every outgoing byte in its own write
    long long burst = 0;                       // frames sent on connect
    int frameSize = 20;                        // total size of a burst frame
    int burstCmd = 1;
    long long randomBytes = 0;  // random bytes sent on connect
    unsigned seed = 1;
    int stallMs = 0;         // sink: wait this long before reading
    int maxConnections = 0;  // exit after serving this many (0: never)
    int noticeMs = 1000;     // demo: the notice follows the first hero list after this long
};

// Parses a script file: lines "<cmd|connect> <replyCmd> <hex body|-> [dataType]", '#' comments.
// Throws std::runtime_error naming the line on a malformed one.
std::map<int, std::vector<Reply>> ParseScript(const std::string& text);
std::vector<uint8_t> ParseHex(const std::string& hex);
std::vector<uint8_t> Frame(uint8_t dataType, int16_t cmd, const std::vector<uint8_t>& body);

// Binds, prints the port on its own line, serves; returns the exit status.
int Serve(const Options& options);

}  // namespace gameserver
