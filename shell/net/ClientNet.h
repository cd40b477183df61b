#pragma once
// The one TCP connection to the game server. Connect, read and write complete on the I/O thread;
// connection events are recorded in a state field there and reported to the callbacks only by
// Update() on the main thread. Every complete frame goes to the facade's received-message queue.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/net/FrameCutter.h"

enum EClientNetWorkState : int32_t {
    E_CNWS_NOT_UNABLE = 1,
    E_CNWS_CONNECTED = 2,
    E_CNWS_NORMAL = 3,
    E_CNWS_ON_CONNECTED_FAILED = 4,
    E_CNWS_ON_DISCONNECTED = 5,
};

const char* StateName(int state);

class ClientNet : public std::enable_shared_from_this<ClientNet> {
public:
    using IntCallback = std::function<void(int)>;
    static constexpr int BufferSize = FrameCutter::BufferSize;
    static constexpr int SocketBufferSize = 20480;

    // Completions hold the client alive, so it lives in a shared_ptr.
    static std::shared_ptr<ClientNet> Create();
    ~ClientNet();

    // Main thread. True when a connect attempt was started.
    bool ConnectServer(const std::string& ip, int port, IntCallback _connectCallback);
    // Main thread. 0 when the frame was written or queued, -1 when refused.
    int C2S(std::vector<uint8_t> buff);
    // Any thread. Queued frames are dropped; the disconnect is reported at the next Update().
    void CloseSocket(const std::string& msg, bool showReLogin = false);
    bool IsConnected() const;
    // Main thread, once per frame.
    void Update();

    EClientNetWorkState netWorkState() const;
    // Reason given to the CloseSocket that recorded the last disconnect.
    std::string disconnectReason() const;
    size_t queuedFrames() const;
    size_t queuedBytes() const;
    // Bytes that may wait behind the write in progress (net.send_queue_max_bytes, read at each
    // connect): a server that stops reading must not make the queue grow without end.
    static constexpr size_t kDefaultMaxQueuedBytes = 64u << 20;

    IntCallback onStateChangeCall;
    IntCallback connectCallback;
    std::atomic<bool> IsConnect{false};

    struct Connection;

private:
    ClientNet() = default;
    void SetState(EClientNetWorkState state, const std::string* reason = nullptr);
    void OnConnected(const std::shared_ptr<Connection>& conn, const std::error_code& ec);
    void StartRead(const std::shared_ptr<Connection>& conn);
    void OnRead(const std::shared_ptr<Connection>& conn, const std::error_code& ec, size_t n);
    // Any thread: the read that stopped on a full received-message queue starts again.
    void ResumeRead(const std::shared_ptr<Connection>& conn);
    void StartWrite(const std::shared_ptr<Connection>& conn, std::vector<uint8_t> frame);
    void OnWrite(const std::shared_ptr<Connection>& conn, const std::error_code& ec);
    bool Current(const std::shared_ptr<Connection>& conn) const;

    mutable std::mutex _stateLock;
    EClientNetWorkState netWorkState_ = static_cast<EClientNetWorkState>(0);
    // A copy of the state written under the lock, so that a frame with nothing to report takes
    // no lock at all.
    std::atomic<int> _statePeek{0};
    std::string _disconnectReason;

    // The send lock: re-entrant because CloseSocket runs from code that holds it. Also guards
    // which connection is current.
    mutable std::recursive_mutex _sendLock;
    std::shared_ptr<Connection> _clientSocket;
    std::deque<std::vector<uint8_t>> _c2sBufferQueue;
    size_t _queuedBytes = 0;
    size_t _maxQueuedBytes = kDefaultMaxQueuedBytes;
    bool _isSendingBusy = false;

    // Each connection has a number; completions of an earlier one are ignored after a reconnect.
    std::atomic<uint64_t> _generation{0};
    std::atomic<bool> _isClosed{false};

    // Touched only by completions on the I/O thread.
    FrameCutter _cutter;
};
