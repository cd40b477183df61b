#pragma once
// The received-message queue: frames are appended on the I/O thread and handed to the scripts'
// receive callback on the main thread. The queue lock is held only to append or to take records,
// never while a callback runs.
//
// Both sides are bounded, so that a server that sends faster than the scripts handle neither
// freezes the frame loop nor fills memory: Update hands over at most what was queued when it
// began, within a time budget (net.receive_budget_ms), and a reader stops reading once the
// queue holds net.receive_queue_max_bytes, until Update has taken it down to half of that. The
// server then waits in TCP's flow control; nothing is dropped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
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
    static constexpr size_t kDefaultMaxBytes = 16u << 20;
    static constexpr int kDefaultBudgetMs = 8;
    // What a queued message counts against the limit: its body and its record.
    static size_t Cost(const MessageBody& record) { return sizeof(MessageBody) + record.length(); }

    // Reads the limit and the budget from the settings.
    MsgHandlerManager();

    // Any thread: appends a record holding its own copy of `bytes`.
    void receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes);
    // Any thread: appends every record of one network read, in order, under one lock. False when
    // the queue now holds its limit or more: the reader should Park().
    bool receiveBatch(std::vector<MessageBody>& batch);
    // Any thread: keeps `resume` to be called by Update (main thread, outside the lock) once the
    // queue has drained to half its limit. False, and `resume` is not kept, when it already has.
    bool Park(std::function<void()> resume);
    // Main thread: calls every kept `resume` at once (the queue is being abandoned).
    void ResumeAll();
    // Main thread: hands the messages that are queued when it begins, oldest first, to the
    // facade, until the time budget is spent (at least one message per call). A failure of the
    // receive callback ends the call; the failed message is consumed, the rest wait.
    void Update();
    void doReceivedMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms);
    void Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command);
    bool Remove(int16_t cmd);

    size_t queued() const;
    size_t queuedBytes() const;
    size_t maxBytes() const { return _maxBytes; }
    // Readers stopped on the limit, waiting to be resumed.
    size_t parked() const;
    // Zero: no time limit, only the messages queued when Update began.
    void SetBudget(std::chrono::nanoseconds budget) { _budget = budget; }

private:
    std::shared_ptr<NetMessage> Wrap(const MessageBody& record);
    // Puts records that were taken but not handed over back in front of the queue.
    void PutBack(std::deque<MessageBody>& taken);
    // Under the queue lock: the kept resumes, when the queue has drained far enough for them.
    std::vector<std::function<void()>> TakeResumes();

    // Messages handed out before, refilled once nobody holds them or their stream any more (a
    // script's userdata of one lives until the Lua collector frees it, hence more than one).
    std::vector<std::shared_ptr<NetMessage>> _pool;
    size_t _poolNext = 0;
    std::map<int16_t, std::shared_ptr<MsgBaseCommand>> _dictHandlers;
    size_t _maxBytes = kDefaultMaxBytes;
    std::chrono::nanoseconds _budget = std::chrono::milliseconds(kDefaultBudgetMs);

    mutable std::mutex _queueLock;
    std::deque<MessageBody> messageQueue;
    size_t _bytes = 0;  // Cost() of every queued record
    std::vector<std::function<void()>> _resumes;
    // How many records the queue holds, readable without the lock: the per-frame pump looks
    // here first and leaves the lock to the I/O thread when there is nothing to take.
    std::atomic<size_t> _count{0};
};
