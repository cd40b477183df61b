/*
 * Turns the command line into Options, reads whatever script the mode needs and hands the result
 * to Serve, whose return value becomes the exit status. Input that cannot be used is reported on
 * standard error with status 2 before any serving starts.
 */
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/files/Files.h"
#include "tools/gameserver/GameServer.h"

int main(int argc, char** argv) {
    gameserver::Options o;
    std::string scriptFile, onConnectHex;
    CLI::App app{"gameserver: a protocol peer of the game client on loopback"};
    app.add_option("--host", o.host, "loopback address to listen on (127.0.0.1 or ::1)");
    app.add_option("--port", o.port, "port; 0 picks a free one (the port is printed first)");
    // The check refuses an unknown mode during parsing. Options left off the command line keep the
    // defaults set in the Options struct.
    app.add_option("--mode", o.mode,
                   "echo | mirror | script | lua | stall | sink | demo (the demo game's server)")
        ->check(CLI::IsMember({"echo", "mirror", "script", "lua", "stall", "sink", "demo"}));
    app.add_option("--script", scriptFile,
                   "script mode: the reply lines; lua mode: the server's Lua file");
    app.add_option("--on-connect", onConnectHex, "hex bytes written first on every connection");
    app.add_option("--close-after", o.closeAfter,
                   "close every connection after writing this many bytes");
    app.add_option("--drop-once-after", o.dropOnceAfter,
                   "close the first connection that writes this many bytes; serve later ones");
    app.add_flag("--quiet", o.quiet, "script and lua modes: no line per frame");
    app.add_flag("--split", o.split, "write every byte on its own");
    app.add_option("--burst", o.burst, "frames sent on connect");
    app.add_flag("--flood", o.flood, "send burst frames without end (until the peer goes away)");
    // The frame header alone takes 5 bytes and the total must fit its 16-bit length, hence the
    // bounds; a size of 20 leaves 15 bytes of body.
    app.add_option("--frame-size", o.frameSize, "total size of a burst frame (5..65535)")
        ->check(CLI::Range(5, 65535));
    app.add_option("--burst-cmd", o.burstCmd, "command of the burst frames");
    app.add_option("--random", o.randomBytes, "random bytes sent on connect");
    app.add_option("--seed", o.seed, "seed of the random bytes");
    app.add_option("--stall-ms", o.stallMs, "sink mode: wait before reading");
    app.add_option("--notice-ms", o.noticeMs,
                   "demo mode: milliseconds from the first hero list to the notice")
        ->check(CLI::Range(0, 600000));
    app.add_option("--max-connections", o.maxConnections,
                   "exit after serving this many connections");
    // On a parse error or --help this macro prints the message and returns from main, so the code
    // below sees only options that passed their checks.
    CLI11_PARSE(app, argc, argv);
    try {
        if (o.mode == "lua") {
            if (scriptFile.empty()) throw std::runtime_error("--mode lua needs --script FILE");
            // Only the path is kept here, since the Lua file is not a list of reply lines and must
            // not reach ParseScript. In the other modes a given --script is read and parsed at
            // once.
            o.luaScript = scriptFile;
        } else if (!scriptFile.empty()) {
            auto text = engine::io::ReadText(scriptFile);
            if (!text) throw std::runtime_error("cannot open " + scriptFile);
            try {
                o.script = gameserver::ParseScript(*text);
            } catch (const std::exception& e) {
                throw std::runtime_error(scriptFile + ": " + e.what());
            }
        }
        // Parsed in every mode, inside the outer try, so a bad hex digit also ends with status 2.
        o.onConnect = gameserver::ParseHex(onConnectHex);
    } catch (const std::exception& e) {
        std::cerr << "gameserver: " << e.what() << "\n";
        return 2;
    }
    return gameserver::Serve(o);
}
