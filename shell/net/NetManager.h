#pragma once
// The network facade of the scripts: connect, close, state callback, send, and the per-frame
// pump that reports connection events and then drains received messages into the scripts'
// receive callback. Everything here runs on the main thread except ReceiveQueue().

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/MemoryStream.h"
#include "shell/net/ClientNet.h"
#include "shell/net/MsgBaseCommand.h"
#include "shell/net/MsgHandlerManager.h"
#include "shell/net/MsgSender.h"
#include "shell/net/NetMessage.h"

namespace Game {

class NetManager {
public:
    using IntCallback = std::function<void(int)>;
    using ReceiveCallback = std::function<void(int16_t, std::shared_ptr<NetMessage>)>;

    static inline std::string CONNECTED_SUCCESS = "NetManager.CONNECTED_SUCCESS";
    static inline std::string CONNECTED_FAILED = "NetManager.CONNECTED_FAILED";
    static inline std::string DIS_CONNECTED = "NetManager.DIS_CONNECTED";

    // The one facade, created on first use; every socket client hands its frames to it.
    static NetManager* Instance();

    NetManager();
    // New socket client, queue, sender and handler table; the earlier client is abandoned as it
    // is (not closed), queued messages and handlers are dropped.
    void Init();
    // Init, and the state of a facade just made: no error or receive callback, nothing pumped;
    // a connected client is closed first (tests).
    void Reset();

    std::shared_ptr<MsgHandlerManager> MsgHanlder() const { return msgHandlerMain; }
    std::shared_ptr<MsgSender> Sender() const { return msgSender; }
    std::shared_ptr<ClientNet> Client() const { return clientNet; }
    // I/O thread: the queue that received frames go to.
    std::shared_ptr<MsgHandlerManager> ReceiveQueue() const { return msgHandler.load(); }

    bool ConnetServer(const std::string& ip, int port, IntCallback connectCallback);
    void CloseSocket();
    bool getIsConnet() const;
    void setStateChangeCall(IntCallback callback);

    void send(int16_t code);
    void send(int16_t code, int32_t v);
    void send(int16_t code, bool v);
    void send(int16_t code, int64_t v);
    void send(int16_t code, bool v1, bool v2);
    void send(int16_t code, int64_t uid, bool v1);
    void send(int16_t code, int64_t v1, int32_t v2);
    void send(int16_t code, int64_t v1, int64_t v2);
    void send(int16_t code, int32_t v1, int32_t v2);
    void send(int16_t code, int32_t v1, int32_t v2, int32_t v3);
    void send(int16_t code, const std::string& v);
    void send(int16_t code, const char* v) { send(code, std::string(v)); }
    void send(int16_t code, int64_t l1, int64_t l2, int32_t i1);
    void send(int16_t code, const NetMessage& msg, uint8_t dataType);

    void RegisterHandler(int16_t cmd, MsgBaseCommand::Handler _action);
    void ParseMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms);
    void RegisterReceiveMsgHandler(ReceiveCallback _action);
    void HandleMessage(int16_t cmd, std::shared_ptr<NetMessage> msg);
    // The stored receive callback (null when none): the queue's pump calls it as HandleMessage
    // would, without a count taken per message.
    const std::shared_ptr<const ReceiveCallback>& ReceiveMsgHandler() const {
        return actionReceiveMsg;
    }
    void RegisterErrorCode(IntCallback _action);
    void DoErrorHandler(int errorCode);
    void Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command);
    bool Remove(int16_t cmd);
    void Update();
    void OnSocketReceiveError(const std::exception& ex);
    // Turns a connection state into a notification of the bus (not part of the script surface).
    void NetWorkStateHandler(int pState);

    long updates = 0;  // frames pumped, for diagnostics

private:
    void sendBody(int16_t code, const NetMessage& body) { msgSender->sendMsg(code, body); }

    std::shared_ptr<ClientNet> clientNet;
    // The queue twice: the main thread's own copy, and the one the I/O thread loads, so that
    // the per-frame pump never contends with the I/O thread for the atomic.
    std::shared_ptr<MsgHandlerManager> msgHandlerMain;
    std::atomic<std::shared_ptr<MsgHandlerManager>> msgHandler;
    std::shared_ptr<MsgSender> msgSender;
    std::shared_ptr<MsgBaseCommand> msgCommand;
    IntCallback actionError;
    // Shared so that a message costs a count rather than a copy of the callable; a callback
    // that replaces itself still runs to its end.
    std::shared_ptr<const ReceiveCallback> actionReceiveMsg;
};

}  // namespace Game
