#include "engine/lua/debug/DapServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/lua/debug/DapFrames.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua::debug {

namespace {
void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
}  // namespace

bool DapServer::ParseAddress(const std::string& text, std::string& host, int& port) {
    std::string p = text;
    host = "127.0.0.1";
    if (auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host.empty()) return false;
    }
    if (p.empty() || p.size() > 5) return false;
    port = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return port <= 65535;
}

DapServer::~DapServer() { Close(0); }

bool DapServer::Listen(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }
    int fd = -1;
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 4) == 0) break;
        why = std::strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        error = "cannot listen on " + host + ":" + service + ": " + why;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    host_ = host;
    NonBlocking(fd);
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    listenFd_ = fd;
    io_ = std::thread([this] { Run(); });
    return true;
}

void DapServer::Close(int lingerMs) {
    if (!io_.joinable()) return;
    // Give the I/O thread a moment to write what is queued (the "terminated" event).
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMs);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(outMutex_);
            if (outbox_.empty() || !connected_) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        stop_ = true;
    }
    Wake();
    io_.join();
    for (int* fd : {&listenFd_, &clientFd_, &wakeFds_[0], &wakeFds_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void DapServer::Wake() {
    char c = 1;
    if (wakeFds_[1] >= 0) (void)!write(wakeFds_[1], &c, 1);
}

void DapServer::Push(Event e, std::string body) {
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        inbox_.emplace_back(e, std::move(body));
    }
    inReady_.notify_one();
}

bool DapServer::Receive(Event& event, std::string& body, int timeoutMs) {
    std::unique_lock<std::mutex> lock(inMutex_);
    if (inbox_.empty() && timeoutMs > 0)
        inReady_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return !inbox_.empty(); });
    if (inbox_.empty()) return false;
    event = inbox_.front().first;
    body = std::move(inbox_.front().second);
    inbox_.pop_front();
    return true;
}

void DapServer::Send(std::string body) {
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (!connected_) return;
        if (outbox_.size() + body.size() > kMaxQueuedBytes) return;
        outbox_ += DapFrames::Encode(body);
    }
    Wake();
}

void DapServer::Run() {
    DapFrames frames;
    std::string written;  // bytes taken from the outbox, part of them written
    size_t writtenAt = 0;
    auto drop = [&](const std::string& why) {
        close(clientFd_);
        clientFd_ = -1;
        {
            std::lock_guard<std::mutex> lock(outMutex_);
            connected_ = false;
            outbox_.clear();
        }
        written.clear();
        writtenAt = 0;
        frames = DapFrames();
        kLog.Info("debugger: client left ({})", why);
        Push(Event::Disconnected);
    };
    for (;;) {
        bool pendingOut = false;
        {
            std::lock_guard<std::mutex> lock(outMutex_);
            if (stop_) break;
            pendingOut = !outbox_.empty() || writtenAt < written.size();
        }
        pollfd fds[3] = {{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, 0, 0}};
        int n = 2;
        if (clientFd_ >= 0) {
            fds[2].events = static_cast<short>(POLLIN | (pendingOut ? POLLOUT : 0));
            n = 3;
        }
        if (poll(fds, n, 1000) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (read(wakeFds_[0], buf, sizeof buf) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && clientFd_ >= 0) {
                // One client at a time: a second editor would see the first one's stops.
                static const char kBusy[] = "another debugger client is attached\n";
                (void)!write(fd, kBusy, sizeof kBusy - 1);
                close(fd);
            } else if (fd >= 0) {
                NonBlocking(fd);
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clientFd_ = fd;
                {
                    std::lock_guard<std::mutex> lock(outMutex_);
                    connected_ = true;
                }
                kLog.Info("debugger: client connected");
                Push(Event::Connected);
                continue;
            }
        }
        if (clientFd_ < 0 || n < 3) continue;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            ssize_t got = read(clientFd_, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                drop(got == 0 ? "closed" : std::strerror(errno));
                continue;
            }
            if (got > 0) {
                frames.Feed(std::string_view(buf, static_cast<size_t>(got)));
                std::string body, error;
                DapFrames::Result r;
                while ((r = frames.Next(body, error)) == DapFrames::Result::Message)
                    Push(Event::Message, std::move(body));
                if (r == DapFrames::Result::Bad) {
                    kLog.Warning("debugger: broken message stream: {}", error);
                    drop("broken stream");
                    continue;
                }
            }
        }
        if (fds[2].revents & POLLOUT) {
            if (writtenAt >= written.size()) {
                std::lock_guard<std::mutex> lock(outMutex_);
                written.swap(outbox_);
                outbox_.clear();
                writtenAt = 0;
            }
            while (writtenAt < written.size()) {
                ssize_t put = send(clientFd_, written.data() + writtenAt,
                                   written.size() - writtenAt, MSG_NOSIGNAL);
                if (put < 0) {
                    if (errno != EAGAIN && errno != EINTR) drop(std::strerror(errno));
                    break;
                }
                writtenAt += static_cast<size_t>(put);
            }
            if (writtenAt >= written.size()) {
                written.clear();
                writtenAt = 0;
            }
        }
    }
}

}  // namespace lua::debug
