#pragma once
// Child processes of tests: a command line run through the shell with what it printed
// (RunCommand), a program started with everything its child needs made before fork() (Spawn),
// and a program run until it prints an awaited text, bounded by a generous timeout (RunUntil).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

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

// The path of program `name` on PATH, then in /usr/sbin and /sbin (nginx's folder, often not on
// a user's PATH); `name` itself when it holds a slash or is found nowhere (the exec then fails).
inline std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

struct SpawnOptions {
    int stdoutFd = -1;             // the child's standard output (-1: this process's)
    int stderrFd = -1;             // its standard error (-1: this process's)
    std::vector<std::string> env;  // "NAME=value", set over this process's environment
    int stdinFd = -1;              // its standard input (-1: this process's)
};

// Starts argv[0] (a path: see FindProgram) with the arguments after it. Everything the child
// needs is made before fork(); the child only redirects its output, then execs or _exits (127),
// so it can never run on through the rest of the test program. -1 when fork fails.
inline pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& o = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : o.env) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        size_t n = eq ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (const auto& mine : o.env) replaced |= mine.compare(0, n, *e, n) == 0;
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (o.stdinFd >= 0) ::dup2(o.stdinFd, 0);
        if (o.stdoutFd >= 0) ::dup2(o.stdoutFd, 1);
        if (o.stderrFd >= 0) ::dup2(o.stderrFd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Runs the program until a line holding `until` is in its output (then it is ended with
// SIGTERM), or until it exits; at most `timeout`, after which it is killed and the output ends
// with a line saying so. Standard output and error are read together.
inline RunResult RunUntil(const std::vector<std::string>& args, const std::string& until,
                          std::chrono::seconds timeout, const std::vector<std::string>& env = {}) {
    RunResult r;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = Spawn(args, {out[1], out[1], env});
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return r;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool ended = false;
    size_t found = std::string::npos;  // where `until` was seen
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) {
            ended = true;  // every writer closed: the program is done
            break;
        }
        size_t from = r.output.size() >= until.size() ? r.output.size() - until.size() : 0;
        r.output.append(buf, static_cast<size_t>(n));
        if (!until.empty() && found == std::string::npos) found = r.output.find(until, from);
        if (found != std::string::npos && r.output.find('\n', found) != std::string::npos) {
            ::kill(pid, SIGTERM);
            ended = true;
            break;
        }
    }
    ::close(out[0]);
    if (!ended) {
        ::kill(pid, SIGKILL);
        r.output += "\n[killed after " + std::to_string(timeout.count()) + " s without " +
                    (until.empty() ? std::string("exiting") : "\"" + until + "\"") + "]\n";
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace testsupport
