/*
 * Joins the script-facing calls to a socket client, a receive queue, a sender and a command table,
 * which Init builds together and replaces together. Outgoing values go straight to the sender when
 * it has a form for them; other combinations are packed into a NetMessage by Body and leave
 * through sendBody. Incoming traffic moves when Update runs the client and then the queue, which
 * delivers to the stored receive callback. Callbacks may re-enter this class, so the code keeps
 * its own reference to whatever it is running.
 */
#include "shell/net/NetManager.h"

#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "shell/env/Logger.h"
#include "shell/net/Facade.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

namespace Game {

namespace {

// One writer per field type, so a body is its fields in argument order.
void Put(NetMessage& m, bool v) { m.WriteBool(v); }
void Put(NetMessage& m, int32_t v) { m.WriteInt(v); }
void Put(NetMessage& m, int64_t v) { m.WriteLong(v); }

// The comma fold runs left to right, and each argument's static type fixes its width: Body(int64_t
// 7, true) gives seven zero bytes, then 07, then 01, nine bytes in all.
template <class... T>
NetMessage Body(T... fields) {
    NetMessage m;
    (Put(m, fields), ...);
    return m;
}

}  // namespace

NetManager* NetManager::Instance() {
    // Never destroyed: the I/O thread may still hand frames to it while the process exits.
    static NetManager* instance = new NetManager();
    return instance;
}

// Running Init here means the other methods can use the four pointers without a null test.
NetManager::NetManager() { Init(); }

void NetManager::Init() {
    // Null on the constructor's call, the replaced queue on later ones.
    auto abandoned = msgHandlerMain;
    clientNet = ClientNet::Create();
    msgHandlerMain = std::make_shared<MsgHandlerManager>();
    // Published before the old queue's readers resume; in the opposite order a resumed reader
    // could still load the old queue, which Update no longer drains.
    msgHandler.store(msgHandlerMain);
    // Readers that stopped on the old queue's limit read on, into the new one.
    if (abandoned) abandoned->ResumeAll();
    msgSender = std::make_shared<MsgSender>(clientNet);
    msgCommand = std::make_shared<MsgBaseCommand>();
}

void NetManager::Reset() {
    // Must come before Init, which replaces clientNet and would leave the old connection open.
    if (clientNet->IsConnected()) clientNet->CloseSocket("reset");
    Init();
    actionError = nullptr;
    actionReceiveMsg = nullptr;
    updates = 0;
}

bool NetManager::ConnetServer(const std::string& ip, int port, IntCallback connectCallback) {
    return clientNet->ConnectServer(ip, port, std::move(connectCallback));
}

void NetManager::CloseSocket() { clientNet->CloseSocket("ConnectServer By Self"); }

bool NetManager::getIsConnet() const { return clientNet->IsConnected(); }

void NetManager::setStateChangeCall(IntCallback callback) {
    // Stored in the current client, so a callback set before Init stays behind with the abandoned
    // one.
    clientNet->onStateChangeCall = std::move(callback);
}

void NetManager::send(int16_t code) { msgSender->sendSimple(code); }

void NetManager::send(int16_t code, int32_t v) { msgSender->sendSimple(code, v); }

void NetManager::send(int16_t code, bool v) { msgSender->sendSimple(code, v); }

void NetManager::send(int16_t code, int64_t v) { msgSender->sendID(code, v); }

void NetManager::send(int16_t code, bool v1, bool v2) { sendBody(code, Body(v1, v2)); }

void NetManager::send(int16_t code, int64_t uid, bool v1) { sendBody(code, Body(uid, v1)); }

void NetManager::send(int16_t code, int64_t v1, int32_t v2) { sendBody(code, Body(v1, v2)); }

void NetManager::send(int16_t code, int64_t v1, int64_t v2) { sendBody(code, Body(v1, v2)); }

void NetManager::send(int16_t code, int32_t v1, int32_t v2) { sendBody(code, Body(v1, v2)); }

void NetManager::send(int16_t code, int32_t v1, int32_t v2, int32_t v3) {
    sendBody(code, Body(v1, v2, v3));
}

void NetManager::send(int16_t code, const std::string& v) {
    NetMessage m;
    // Raises before anything is sent when the text exceeds 65535 encoded bytes. The frame limit is
    // tighter: 65528 bytes plus the 2-byte count make 65530, exactly MsgSender::MaxBody.
    m.WriteString(v);
    sendBody(code, m);
}

void NetManager::send(int16_t code, int64_t l1, int64_t l2, int32_t i1) {
    sendBody(code, Body(l1, l2, i1));
}

void NetManager::send(int16_t code, const NetMessage& msg, uint8_t dataType) {
    msgSender->sendMsg(code, msg, dataType);
}

void NetManager::RegisterHandler(int16_t cmd, MsgBaseCommand::Handler _action) {
    kLog.Info("lua reg handler : cmd = {}", cmd);
    msgCommand->RegisterHandler(cmd, std::move(_action));
}

void NetManager::ParseMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms) {
    msgCommand->ParseMsg(cmd, std::move(ms));
}

void NetManager::RegisterReceiveMsgHandler(ReceiveCallback _action) {
    // An empty function is stored as null, so testing the pointer is enough; wrapped, it would
    // pass that test and throw when called.
    actionReceiveMsg =
        _action ? std::make_shared<const ReceiveCallback>(std::move(_action)) : nullptr;
}

void NetManager::HandleMessage(int16_t cmd, std::shared_ptr<NetMessage> msg) {
    if (actionReceiveMsg) {
        auto callback = actionReceiveMsg;  // the callback may replace itself
        (*callback)(cmd, std::move(msg));
    }
}

void NetManager::RegisterErrorCode(IntCallback _action) { actionError = std::move(_action); }

void NetManager::DoErrorHandler(int errorCode) {
    if (actionError) {
        // Copies the callable itself, so a callback that registers another one does not destroy
        // itself while running.
        auto callback = actionError;
        callback(errorCode);
    }
}

void NetManager::Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command) {
    // Goes to the queue's table, separate from the msgCommand table that RegisterHandler fills and
    // ParseMsg uses.
    msgHandlerMain->Register(cmd, std::move(command));
}

bool NetManager::Remove(int16_t cmd) { return msgHandlerMain->Remove(cmd); }

void NetManager::Update() {
    engine::profile::Scope phase("net");
    // Counted before the pump, so a callback that calls Reset leaves 0 here.
    ++updates;
    // Hold both for the whole pump: a callback may call Init and replace them.
    auto client = clientNet;
    auto queue = msgHandlerMain;
    client->Update();
    queue->Update();
}

void NetManager::OnSocketReceiveError(const std::exception&) {
    Logger::Log("is not Closed, then SocketReceiveError");
}

void NetManager::NetWorkStateHandler(int pState) {
    Logger::Log(std::string("Net be Change State =") + StateName(pState));
    // Other states end at the log line above and notify nobody.
    if (pState == E_CNWS_CONNECTED) Facade::Instance().sendNotification(CONNECTED_SUCCESS);
    else if (pState == E_CNWS_ON_DISCONNECTED) Facade::Instance().sendNotification(DIS_CONNECTED);
}

}  // namespace Game
