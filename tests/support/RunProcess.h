#pragma once
// Runs a command line through the shell and keeps what it printed (standard output and error
// together) and its exit status.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testsupport {

struct RunResult {
    int status = -1;     // exit status; -1 when killed by a signal
    std::string output;  // standard output and error together
    std::string LastLine() const {
        size_t end = output.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        size_t start = output.rfind('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        return output.substr(start, end - start + 1);
    }
};

inline RunResult RunCommand(const std::string& command) {
    RunResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace testsupport
