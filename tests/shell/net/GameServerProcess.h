#pragma once
// Starts build/bin/gameserver on a free loopback port for one test and stops it (by its pid).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Paths.h"
#include "tests/support/RunProcess.h"

namespace nettest {

class GameServerProcess {
public:
    explicit GameServerProcess(std::vector<std::string> args) {
        std::string exe = testsupport::BinDir() + "/gameserver";
        args.insert(args.begin(), exe);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = testsupport::Spawn(args, {out[1], -1, {}});
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[64] = {0};
        if (pid_ < 0 || !out_ || !fgets(line, sizeof line, out_)) {
            if (!out_) close(out[0]);
            Stop();
            throw std::runtime_error("gameserver did not start: " + exe);
        }
        port_ = std::stoi(line);
    }
    ~GameServerProcess() { Stop(); }
    int port() const { return port_; }
    // The next line the server prints (sink mode reports what it received).
    std::string ReadLine() {
        char line[128] = {0};
        return fgets(line, sizeof line, out_) ? std::string(line) : std::string();
    }

private:
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_) fclose(out_);
        out_ = nullptr;
    }

    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

}  // namespace nettest
