#pragma once
// Starts build/bin/gameserver on a free loopback port for one test and stops it (by its pid).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Paths.h"

namespace nettest {

class GameServerProcess {
public:
    explicit GameServerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string exe = testsupport::BinDir() + "/gameserver";
            std::vector<char*> argv{exe.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[64] = {0};
        if (!out_ || !fgets(line, sizeof line, out_))
            throw std::runtime_error("gameserver did not start");
        port_ = std::stoi(line);
    }
    ~GameServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) fclose(out_);
    }
    int port() const { return port_; }
    // The next line the server prints (sink mode reports what it received).
    std::string ReadLine() {
        char line[128] = {0};
        return fgets(line, sizeof line, out_) ? std::string(line) : std::string();
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

}  // namespace nettest
