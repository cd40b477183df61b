/*
 * Runs a TCP connection across two threads: the main thread connects, sends and polls, while asio
 * completions on the I/O thread read, finish writes and record state. Incoming bytes pass through
 * the cutter and are appended to the receive queue batch by batch; outgoing frames go straight to
 * the socket, or wait in a queue while a write is in progress. Events reach the callbacks through
 * a single state field that Update consumes. Two checks keep late completions quiet: the
 * generation number for a replaced connection, and _isClosed for one closed on this side.
 */
#include "shell/net/ClientNet.h"

#include <sys/socket.h>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "engine/core/Log.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/net/MsgHandlerManager.h"
#include "shell/net/NetIO.h"
#include "shell/net/NetManager.h"
#include "shell/net/NetUtil.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

using asio::ip::tcp;

// The strand is declared first because members are initialised in declaration order and both the
// socket and the timer are built on it.
struct ClientNet::Connection {
    Connection(asio::io_context& io, uint64_t g)
        : strand(asio::make_strand(io)), socket(strand), connectTimer(strand), gen(g) {}
    asio::strand<asio::io_context::executor_type> strand;
    tcp::socket socket;
    asio::steady_timer connectTimer;  // net.connect_timeout
    const uint64_t gen;
    std::atomic<bool> connected{false};
    std::vector<uint8_t> writing;  // the frame of the write in progress; I/O thread only
};

// The default also covers the value 0, which a client holds before its first connect.
const char* StateName(int state) {
    switch (state) {
        case E_CNWS_NOT_UNABLE:
            return "E_CNWS_NOT_UNABLE";
        case E_CNWS_CONNECTED:
            return "E_CNWS_CONNECTED";
        case E_CNWS_NORMAL:
            return "E_CNWS_NORMAL";
        case E_CNWS_ON_CONNECTED_FAILED:
            return "E_CNWS_ON_CONNECTED_FAILED";
        case E_CNWS_ON_DISCONNECTED:
            return "E_CNWS_ON_DISCONNECTED";
        default:
            return "0";
    }
}

// The constructor is private, so std::make_shared could not call it. The shared_ptr must exist
// before any other call, because the completions are bound through shared_from_this.
std::shared_ptr<ClientNet> ClientNet::Create() {
    return std::shared_ptr<ClientNet>(new ClientNet());
}

ClientNet::~ClientNet() = default;

// The number changes only when ConnectServer installs a new connection. A connection that
// CloseSocket has shut therefore still counts as current, and the completions must test _isClosed
// as well.
bool ClientNet::Current(const std::shared_ptr<Connection>& conn) const {
    return conn->gen == _generation.load();
}

// State and peek change together under the lock. A null reason leaves the last disconnect reason
// in place, so a later connect does not erase it.
void ClientNet::SetState(EClientNetWorkState state, const std::string* reason) {
    std::lock_guard lock(_stateLock);
    netWorkState_ = state;
    _statePeek.store(state, std::memory_order_release);
    if (reason) _disconnectReason = *reason;
}

EClientNetWorkState ClientNet::netWorkState() const {
    std::lock_guard lock(_stateLock);
    return netWorkState_;
}

std::string ClientNet::disconnectReason() const {
    std::lock_guard lock(_stateLock);
    return _disconnectReason;
}

size_t ClientNet::queuedFrames() const {
    std::lock_guard lock(_sendLock);
    return _c2sBufferQueue.size();
}

size_t ClientNet::queuedBytes() const {
    std::lock_guard lock(_sendLock);
    return _queuedBytes;
}

// An attempt still in progress has a socket here but is not connected, so it gives false.
bool ClientNet::IsConnected() const {
    std::lock_guard lock(_sendLock);
    return _clientSocket && _clientSocket->connected.load();
}

// Resolves the address, prepares a new connection, makes it the current one and starts the connect
// on its strand. True says only that the attempt has begun; its outcome arrives through Update.
// Exceptions from any step are logged and become false.
bool ClientNet::ConnectServer(const std::string& ip, int port, IntCallback _connectCallback) {
    connectCallback = std::move(_connectCallback);
    try {
        if (IsConnected()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            CloseSocket("ConnectServer");
        }
        std::string address = ip;
        NetUtil::ADDRESSFAM family = NetUtil::ADDRESSFAM::IPv4;
        if (NetUtil::IsIPAddress(ip)) {
            std::string answered;
            NetUtil::ADDRESSFAM answeredFamily;
            NetUtil::GetIPType(ip, answered, answeredFamily);
            // With an empty answer the address stays as given and the family stays IPv4.
            if (!answered.empty()) {
                address = answered;
                family = answeredFamily;
            }
        } else if (auto v6 = NetUtil::GetIPAddress(ip, NetUtil::ADDRESSFAM::IPv6);
                   v6 && !v6->empty()) {
            address = *v6;
            family = NetUtil::ADDRESSFAM::IPv6;
        } else if (auto v4 = NetUtil::GetIPAddress(ip, NetUtil::ADDRESSFAM::IPv4);
                   v4 && !v4->empty()) {
            address = *v4;
        } else {
            // The address is still the name as given. Unless that parses as an address after all,
            // make_address below throws and the call returns false.
            kLog.Error("Can't get IP address");
        }
        // Checked before the cast to unsigned short further down, which would wrap: 65536 would
        // turn into port 0.
        if (port < 0 || port > 65535) throw NetError("port out of range: " + std::to_string(port));

        long limit = Settings::GetInt("net.send_queue_max_bytes");
        // A host that drops the connection request would otherwise keep the attempt going for
        // the system's own time-out, over two minutes.
        double timeout = Settings::GetDouble("net.connect_timeout");
        {
            std::lock_guard lock(_sendLock);
            // Zero or a negative setting selects the default of 64 MiB, so the queue cannot be
            // made unlimited this way.
            _maxQueuedBytes = limit > 0 ? static_cast<size_t>(limit) : kDefaultMaxQueuedBytes;
        }
        // The number is taken here but published only at the swap below. A throw while opening the
        // socket or parsing the address thus leaves an attempt in progress as the current one.
        auto conn = std::make_shared<Connection>(netio::Context(), _generation.load() + 1);
        conn->socket.open(family == NetUtil::ADDRESSFAM::IPv6 ? tcp::v6() : tcp::v4());
        conn->socket.set_option(asio::socket_base::send_buffer_size(SocketBufferSize));
        conn->socket.set_option(asio::socket_base::receive_buffer_size(SocketBufferSize));
        tcp::endpoint endpoint(asio::ip::make_address(address), static_cast<unsigned short>(port));

        std::shared_ptr<Connection> abandoned;
        {
            std::lock_guard lock(_sendLock);
            // An attempt still in progress is superseded: its completion no longer counts.
            abandoned = std::move(_clientSocket);
            // The socket and the generation change under one lock, so code holding the send lock
            // sees a matching pair.
            _clientSocket = conn;
            _generation.store(conn->gen);
        }
        if (abandoned)
            asio::post(abandoned->strand, [abandoned] {
                std::error_code ignored;
                abandoned->connectTimer.cancel();
                abandoned->socket.close(ignored);
            });
        auto self = shared_from_this();
        // The connect is started on the connection's strand so the socket is only ever used there.
        asio::post(conn->strand, [self, conn, endpoint, timeout] {
            conn->socket.async_connect(
                endpoint, [self, conn](const std::error_code& ec) { self->OnConnected(conn, ec); });
            // Written as a negation so that NaN, like zero and negative values, means no timer;
            // the system's own limit then applies.
            if (!(timeout > 0)) return;
            // The cap of one day keeps the conversion in range: 1e10 seconds would be 1e19
            // nanoseconds, more than a signed 64-bit count can hold.
            conn->connectTimer.expires_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(std::min(timeout, 86400.0))));
            conn->connectTimer.async_wait(
                [self, conn, endpoint, timeout](const std::error_code& ec) {
                    // An error here means that the timer was cancelled, because the attempt ended
                    // or was superseded.
                    if (ec || conn->connected || !self->Current(conn)) return;
                    std::ostringstream os;
                    os << "connect to " << endpoint << " timed out after " << timeout
                       << " s (net.connect_timeout)";
                    kLog.Warning(os.str());
                    // The attempt completes as failed, which reports the connect failure.
                    std::error_code ignored;
                    conn->socket.close(ignored);
                });
        });
        return true;
    } catch (const std::exception& e) {
        Logger::LogError(e.what());
        return false;
    }
}

void ClientNet::OnConnected(const std::shared_ptr<Connection>& conn, const std::error_code& ec) {
    // ConnectServer has installed another connection since; this one may even have succeeded, so
    // its socket is closed without touching the shared state.
    if (!Current(conn)) {
        std::error_code ignored;
        conn->socket.close(ignored);
        return;
    }
    conn->connectTimer.cancel();
    // A clear error code is not enough: the timer may have closed the socket after the success was
    // already waiting on the strand.
    if (!ec && conn->socket.is_open()) {
        // Set before SetState publishes the event, so that a callback run by Update can send at
        // once.
        conn->connected = true;
        IsConnect = true;
        _isClosed = false;
        Logger::Log("Connecte Success");
        _cutter.Reset();
        StartRead(conn);
        SetState(E_CNWS_CONNECTED);
    } else {
        {
            std::lock_guard lock(_sendLock);
            // The main thread may have installed a new connection since the check at the top; that
            // one must not be dropped.
            if (_clientSocket == conn) _clientSocket.reset();
        }
        IsConnect = false;
        Logger::Log("Unable to connect to remote machine,Connect Failed!");
        SetState(E_CNWS_ON_CONNECTED_FAILED);
    }
}

// One read is outstanding at a time, since the cutter has a single read buffer. The capacity
// shrinks by the carried tail: with 1000 bytes carried, at most 101400 are read.
void ClientNet::StartRead(const std::shared_ptr<Connection>& conn) {
    if (Logger::enable)
        Logger::Log(std::string("begin listening ") + (conn->connected ? "True" : "False"));
    auto self = shared_from_this();
    conn->socket.async_read_some(
        asio::buffer(_cutter.ReadBuffer(), static_cast<size_t>(_cutter.ReadCapacity())),
        [self, conn](const std::error_code& ec, size_t n) { self->OnRead(conn, ec, n); });
}

void ClientNet::OnRead(const std::shared_ptr<Connection>& conn, const std::error_code& ec,
                       size_t n) {
    if (!Current(conn)) return;
    // End of file is the server closing in the ordinary way, so it skips the error report and is
    // handled as a disconnect below.
    if (ec && ec != asio::error::eof) {
        Logger::LogError("error______________OnRecievedData");
        Logger::LogError(ec.message() + "   OnRecievedData");
        Logger::LogError(std::string(ec.category().name()) + ":" + std::to_string(ec.value()) +
                         "   OnRecievedData");
        // A close on this side aborts the pending read with an error too; it must not be reported
        // as a second disconnect with another reason.
        if (!_isClosed) {
            Game::NetManager::Instance()->OnSocketReceiveError(std::system_error(ec));
            CloseSocket("Receive");
        }
        return;
    }
    if (Logger::enable) Logger::Log("nBytesRec=" + std::to_string(ec ? 0 : n));
    if (ec || n == 0) {
        // A close of our own also ends the read this way; it has been recorded already.
        if (_isClosed) return;
        CloseSocket("Receive");
        Logger::LogError("recive failed!");
        return;
    }
    // After a close of our own nothing more is handed over, even bytes that were on their way.
    if (_isClosed) return;
    auto queue = Game::NetManager::Instance()->ReceiveQueue();
    // The frames of this read become one batch of the queue, appended at once. They lie back
    // to back in the cutter's buffer, so they are copied in one piece, headers and all.
    MsgHandlerManager::Writer batch(*queue);
    const uint8_t* run = nullptr;
    const uint8_t* runEnd = nullptr;
    size_t frames = 0;
    // Two frames with bodies of 10 and 20 bytes give a run from the first header to the end of the
    // second body: 15 + 25 = 40 bytes, frames = 2. An incomplete tail lies after runEnd and is
    // left out.
    _cutter.Received(static_cast<int>(n), [&](int16_t, const uint8_t* body, int len) {
        if (!run) run = body - FrameCutter::HeaderSize;
        runEnd = body + len;
        ++frames;
    });
    // The run can still be read after Received returns: a carried tail is copied into the other
    // buffer, and this one is not written again before the next read is processed.
    if (frames) batch.CopyFrames(run, static_cast<size_t>(runEnd - run), frames);
    if (!batch.empty()) {
        // The main thread is behind: stop reading until it has caught up, and let the server
        // wait in TCP's flow control rather than fill memory with its frames.
        if (!batch.Commit() &&
            queue->Park([self = shared_from_this(), conn] { self->ResumeRead(conn); }))
            return;
    }
    // Reached also when the commit was refused but Park returned false; reading then goes on
    // without a pause.
    StartRead(conn);
}

// The read restarts on the strand, wherever the queue makes its call. The checks are made there
// because the connection may have been closed or replaced while the read was parked.
void ClientNet::ResumeRead(const std::shared_ptr<Connection>& conn) {
    asio::post(conn->strand, [self = shared_from_this(), conn] {
        if (self->Current(conn) && !self->_isClosed) self->StartRead(conn);
    });
}

// Sends directly when no write is in progress, otherwise queues. _isSendingBusy, guarded by the
// send lock, keeps the frames in order: while it is set, no later frame can reach the socket ahead
// of an earlier one.
int ClientNet::C2S(std::vector<uint8_t> buff) {
    std::shared_ptr<Connection> conn;
    {
        std::lock_guard lock(_sendLock);
        conn = _clientSocket;
    }
    if (!conn || !conn->connected) {
        Logger::Log("Must be connected to Send a message");
        CloseSocket("send");
        return -1;
    }
    try {
        std::lock_guard lock(_sendLock);
        if (_isSendingBusy) {
            // Only waiting bytes count, not the frame being written. With a limit of 1000 and 900
            // waiting, a frame of 100 is still accepted and one of 101 closes the connection.
            if (_queuedBytes + buff.size() > _maxQueuedBytes) {
                kLog.Error(
                    "send queue full: {} bytes wait behind the write in progress and a frame of {} "
                    "would pass the limit of {} bytes (net.send_queue_max_bytes); closing the "
                    "connection",
                    _queuedBytes, buff.size(), _maxQueuedBytes);
                CloseSocket("send");
                return -1;
            }
            _queuedBytes += buff.size();
            _c2sBufferQueue.push_back(std::move(buff));
        } else {
            // Nothing is in flight: try the write right here, which saves the round trip through
            // the I/O thread; whatever the socket does not take at once goes the asynchronous way.
            ssize_t w = ::send(conn->socket.native_handle(), buff.data(), buff.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
            if (w == static_cast<ssize_t>(buff.size())) return 0;
            // MSG_DONTWAIT keeps the main thread from blocking on a full socket buffer, and
            // MSG_NOSIGNAL turns a broken pipe into an errno instead of a signal. The errors let
            // through here mean "not now": nothing was taken, so the whole frame goes on to
            // StartWrite.
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Logger::LogError(std::string("send failed: ") + std::strerror(errno));
                CloseSocket("send");
                return 0;
            }
            // If 300 of 1000 bytes were taken, only the remaining 700 go to StartWrite; resending
            // the start would break the framing of the stream.
            if (w > 0) buff.erase(buff.begin(), buff.begin() + w);
            _isSendingBusy = true;
            try {
                StartWrite(conn, std::move(buff));
            } catch (const std::exception& e) {
                Logger::LogError(e.what());
                CloseSocket("send");
            }
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// Callers must have set _isSendingBusy, so that a second frame never replaces one still being
// written. From OnWrite it runs in place on the strand; from the main thread it is posted there.
void ClientNet::StartWrite(const std::shared_ptr<Connection>& conn, std::vector<uint8_t> frame) {
    auto self = shared_from_this();
    auto start = [self, conn, frame = std::move(frame)]() mutable {
        // asio::buffer only points at the bytes, so they must outlive the write. Keeping them in
        // the connection, which the completion holds, ensures that.
        conn->writing = std::move(frame);
        asio::async_write(
            conn->socket, asio::buffer(conn->writing),
            [self, conn](const std::error_code& ec, size_t) { self->OnWrite(conn, ec); });
    };
    if (conn->strand.running_in_this_thread()) start();
    else asio::post(conn->strand, std::move(start));
}

// async_write completes only when the whole frame is out or has failed, so each call here starts
// at most one more frame. The busy flag stays set until the queue is found empty.
void ClientNet::OnWrite(const std::shared_ptr<Connection>& conn, const std::error_code& ec) {
    if (!Current(conn)) return;
    std::lock_guard lock(_sendLock);
    if (ec) {
        if (!_isClosed) CloseSocket("onSend");
        return;
    }
    if (!_isSendingBusy) return;  // a close emptied the queue meanwhile
    if (_c2sBufferQueue.empty()) {
        _isSendingBusy = false;
        return;
    }
    std::vector<uint8_t> next = std::move(_c2sBufferQueue.front());
    _c2sBufferQueue.pop_front();
    // The frame moves from waiting to being written and no longer counts against the limit.
    _queuedBytes -= next.size();
    if (Logger::enable) {
        Logger::Log("Send Buffer :************\r\n");
        Logger::Log("frame of " + std::to_string(next.size()) + " bytes");
        Logger::Log("End SendBuffer************\r\n");
    }
    try {
        StartWrite(conn, std::move(next));
    } catch (const std::exception&) {
        CloseSocket("onSend");
    }
}

// Refuses further sends at once, while the descriptor itself is closed later on the strand. An
// attempt that has not connected yet is left alone and may still complete.
void ClientNet::CloseSocket(const std::string& msg, bool /*showReLogin*/) {
    // Set before the socket is touched, so that completions caused by the close already see it and
    // stay silent.
    _isClosed = true;
    {
        std::lock_guard lock(_sendLock);
        _isSendingBusy = false;
        _c2sBufferQueue.clear();
        _queuedBytes = 0;
        IsConnect = false;
        if (_clientSocket && _clientSocket->connected) {
            // Moving the pointer out makes IsConnected false immediately; the posted task keeps
            // the connection alive until it is closed.
            auto conn = std::move(_clientSocket);
            conn->connected = false;
            // Shutdown and close happen on the socket's strand, and under the send lock, which
            // C2S holds while it writes to the descriptor directly.
            asio::post(conn->strand, [self = shared_from_this(), conn] {
                std::lock_guard relock(self->_sendLock);
                std::error_code ignored;
                conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
                conn->socket.close(ignored);
            });
        }
    }
    // Recorded even when there was no connected socket, so a refused send also leads to a
    // disconnect report.
    SetState(E_CNWS_ON_DISCONNECTED, &msg);
}

// The state field holds one event, not a history: if a connect completes and is closed between two
// calls, only the disconnect is reported.
void ClientNet::Update() {
    int peek = _statePeek.load(std::memory_order_acquire);
    if (peek != E_CNWS_CONNECTED && peek != E_CNWS_ON_CONNECTED_FAILED &&
        peek != E_CNWS_ON_DISCONNECTED)
        return;
    bool connected = false;
    bool hasSocket;
    {
        std::lock_guard lock(_sendLock);
        hasSocket = _clientSocket != nullptr;
    }
    {
        std::lock_guard lock(_stateLock);
        // Without a socket a close is already under way, and its disconnect state will follow; the
        // connect is then not announced.
        if (netWorkState_ == E_CNWS_CONNECTED && hasSocket) {
            netWorkState_ = E_CNWS_NORMAL;
            _statePeek.store(netWorkState_, std::memory_order_relaxed);
            connected = true;
        }
    }
    if (connected) {
        Logger::Log(std::string("Update  State=") + StateName(E_CNWS_CONNECTED));
        // Callbacks run with no lock held, because _stateLock is not re-entrant and they may close
        // or reconnect. Calling a copy keeps the function alive if ConnectServer replaces
        // connectCallback meanwhile.
        if (auto cb = connectCallback) cb(1);
        if (auto cb = onStateChangeCall) cb(E_CNWS_CONNECTED);
    }
    int noted = 0;
    {
        // The state is read afresh, so a close made inside the callbacks above is reported in this
        // same call.
        std::lock_guard lock(_stateLock);
        if (netWorkState_ == E_CNWS_ON_CONNECTED_FAILED ||
            netWorkState_ == E_CNWS_ON_DISCONNECTED) {
            noted = netWorkState_;
            // Leaving the event state makes each failure or disconnect reported once.
            netWorkState_ = E_CNWS_NOT_UNABLE;
            _statePeek.store(netWorkState_, std::memory_order_relaxed);
        }
    }
    if (noted) {
        Logger::Log(std::string("Update  State=") + StateName(noted));
        if (auto cb = onStateChangeCall) cb(noted);
    }
}
