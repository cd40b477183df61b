#pragma once
// The debugger's TCP end: one listening socket, one client at a time, serviced by one I/O
// thread (accept, read, write) so that the socket keeps moving whether the game runs, idles
// or is stopped in a breakpoint. Whole messages are handed over through a locked queue that
// the main thread reads between frames and while stopped; Send may be called from any thread
// (the log's lines come from several).
//
//   lua::debug::DapServer server;
//   if (!server.Listen("127.0.0.1", 4711, error)) ...
//   DapServer::Event e; std::string body;
//   while (server.Receive(e, body, 10)) ...   // main thread
//   server.Send(json);

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace lua::debug {

// What the debugger talks through; DapServer is the real one, tests use a queue.
class Channel {
public:
    enum class Event { Message, Connected, Disconnected };
    virtual ~Channel() = default;
    // The next event, waiting at most `timeoutMs` milliseconds (0: no wait); false if none.
    virtual bool Receive(Event& event, std::string& body, int timeoutMs) = 0;
    // Queues one message body for the client (dropped when none is connected).
    virtual void Send(std::string body) = 0;
};

class DapServer : public Channel {
public:
    DapServer() = default;
    ~DapServer() override;
    DapServer(const DapServer&) = delete;
    DapServer& operator=(const DapServer&) = delete;

    // Binds and listens (port 0: any free port, see port()); false with `error` otherwise.
    bool Listen(const std::string& host, int port, std::string& error);
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    // Closes the sockets after sending what is queued (at most `lingerMs`).
    void Close(int lingerMs = 200);

    bool Receive(Event& event, std::string& body, int timeoutMs) override;
    void Send(std::string body) override;

    // "[HOST:]PORT" -> host (loopback when absent) and port; false when malformed.
    static bool ParseAddress(const std::string& text, std::string& host, int& port);
    // Bytes a client may leave unread before messages to it are dropped (a stalled client
    // must not make the game hold every log line).
    static constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;

private:
    void Run();
    void Push(Event e, std::string body = {});
    void Wake();

    int listenFd_ = -1, clientFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::string host_;
    int port_ = 0;
    std::thread io_;
    bool stop_ = false;  // under outMutex_

    std::mutex inMutex_;
    std::condition_variable inReady_;
    std::deque<std::pair<Event, std::string>> inbox_;

    std::mutex outMutex_;
    std::string outbox_;      // framed bytes not yet written
    bool connected_ = false;  // under outMutex_
};

}  // namespace lua::debug
