#pragma once
// gameserver --mode lua --script server.lua: a server whose replies a Lua script computes, with
// the client's own message codec (NetMessage, exactly as the game's scripts have it), and whose
// state lives as long as the process, across messages and connections. The script defines
//
//   function onMessage(cmd, msg, conn) ... end   -- each frame: msg is a NetMessage over its body
//   function onConnect(conn) ... end              -- optional; conn numbers connections from 1
//   function onClose(conn) ... end                -- optional
//
// and calls
//
//   send(cmd, body [, dataType])         -- to the connection being served; body: a NetMessage,
//                                        -- a string of bytes or nil; dataType defaults to 1
//   sendTo(conn, cmd, body [, dataType]) -- to another open connection; false when it is gone
//   close([conn])                        -- ends this (or that) connection
//   after(seconds, fn)                   -- fn(conn) later, for this connection while it is open
//   print(...)                           -- "gameserver: lua: ..." on standard output
//
// The script runs on one thread of its own, one callback at a time, each connection's events in
// the order they came. An error in a callback is reported ("gameserver: lua error in onMessage:
// ...") and the connection goes on.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gameserver {

// What a connection offers the script: frames out, and being closed.
class Peer {
public:
    virtual ~Peer() = default;
    virtual bool SendFrame(uint8_t dataType, int16_t cmd, const std::vector<uint8_t>& body) = 0;
    virtual void Close() = 0;
};

class LuaServer {
public:
    // Loads the script (its folder is where require looks). Throws std::runtime_error with
    // Lua's message (file and line) when it does not load, or when it defines no onMessage.
    LuaServer(const std::string& file, std::FILE* log);
    ~LuaServer();
    LuaServer(const LuaServer&) = delete;
    LuaServer& operator=(const LuaServer&) = delete;

    // A connection's life: its number (onConnect ran), each frame, its end (onClose ran; its
    // pending `after` calls are dropped).
    int Opened(Peer& peer);
    void Message(int conn, int16_t cmd, std::vector<uint8_t> body, uint8_t dataType);
    void Closed(int conn);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace gameserver
