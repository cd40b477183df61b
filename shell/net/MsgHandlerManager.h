#pragma once
// The received-message queue: frames are appended on the I/O thread and handed to the scripts'
// receive callback on the main thread. The queue lock is held only to append or to take records,
// never while a callback runs.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/MemoryStream.h"
#include "shell/net/MessageBody.h"

class MsgBaseCommand;
class NetMessage;

class MsgHandlerManager {
public:
    // Any thread: appends a record holding its own copy of `bytes`.
    void receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes);
    // Any thread: appends every record of one network read, in order, under one lock.
    void receiveBatch(std::vector<MessageBody>& batch);
    // Main thread: hands every queued message, oldest first, to the facade. A failure of the
    // receive callback ends the call; the failed message is consumed, the rest wait.
    void Update();
    void doReceivedMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms);
    void Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command);
    bool Remove(int16_t cmd);

    size_t queued() const;

private:
    std::shared_ptr<NetMessage> Wrap(const MessageBody& record);
    // Messages handed out before, refilled once nobody holds them or their stream any more (a
    // script's userdata of one lives until the Lua collector frees it, hence more than one).
    std::vector<std::shared_ptr<NetMessage>> _pool;
    size_t _poolNext = 0;
    std::map<int16_t, std::shared_ptr<MsgBaseCommand>> _dictHandlers;
    mutable std::mutex _queueLock;
    std::deque<MessageBody> messageQueue;
    // How many records the queue holds, readable without the lock: the per-frame pump looks
    // here first and leaves the lock to the I/O thread when there is nothing to take.
    std::atomic<size_t> _count{0};
};
