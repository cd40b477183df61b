#pragma once
// The received-message queue: frames are appended on the I/O thread and handed to the scripts'
// receive callback on the main thread.
//
// The hand-off takes no lock on the main thread's side. The main thread polls the queue every
// frame, so a producer never needs to wake it: each network read becomes one batch of records
// that the producer links at the tail of a singly linked list, and the main thread follows the
// links from the head. Batches the main thread has finished with are refilled by the producer
// (it allocates and frees them all itself), so a stream of messages costs no allocation and no
// memory crosses threads. Producers are serialised among themselves by the queue lock, which
// the main thread never takes; there is normally only one, the I/O thread.
//
// Both sides are bounded, so that a server that sends faster than the scripts handle neither
// freezes the frame loop nor fills memory: Update hands over at most what was queued when it
// began, within a time budget (net.receive_budget_ms), and a reader stops reading once the
// queue holds net.receive_queue_max_bytes, until Update has taken it down to half of that. The
// server then waits in TCP's flow control; nothing is dropped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/core/MemoryStream.h"
#include "shell/net/MessageBody.h"

class MsgBaseCommand;
class NetMessage;

class MsgHandlerManager {
public:
    static constexpr size_t kDefaultMaxBytes = 16u << 20;
    static constexpr int kDefaultBudgetMs = 8;
    // What a queued message counts against the limit: its body and a record's worth.
    static constexpr size_t kRecordCost = sizeof(MessageBody);
    static size_t Cost(const MessageBody& record) { return kRecordCost + record.length(); }
    static size_t Cost(size_t bodyLength) { return kRecordCost + bodyLength; }

    // Reads the limit and the budget from the settings.
    MsgHandlerManager();
    ~MsgHandlerManager();
    MsgHandlerManager(const MsgHandlerManager&) = delete;
    MsgHandlerManager& operator=(const MsgHandlerManager&) = delete;

    struct Batch;
    // One producer's batch being filled (any thread): Add copies each body, Commit appends the
    // whole batch at once, in order. A batch dropped without Commit is discarded.
    class Writer {
    public:
        explicit Writer(MsgHandlerManager& queue);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        void Add(int16_t cmd, const uint8_t* body, size_t length);
        // The `frames` complete frames, headers and all, that lie back to back in `run` (a
        // network read's): copied in one piece, and cut again where they are handed over. A
        // batch takes either Add or one CopyFrames.
        void CopyFrames(const uint8_t* run, size_t size, size_t frames);
        bool empty() const;
        // False when the queue now holds its limit or more: the reader should Park().
        bool Commit();

    private:
        MsgHandlerManager& _queue;
        Batch* _batch;
    };

    // Any thread: appends a record holding its own copy of `bytes`.
    void receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes);
    // Any thread: appends every record of one network read, in order, at once. False when the
    // queue now holds its limit or more: the reader should Park().
    bool receiveBatch(std::vector<MessageBody>& batch);
    // Any thread: keeps `resume` to be called by Update (main thread) once the queue has
    // drained to half its limit. False, and `resume` is not kept, when it already has or when
    // the queue was abandoned.
    bool Park(std::function<void()> resume);
    // Main thread: calls every kept `resume` at once, and keeps none from now on (the queue is
    // being abandoned: no Update will drain it).
    void ResumeAll();
    // Main thread: hands the messages that are queued when it begins, oldest first, to the
    // facade, until the time budget is spent (at least one message per call). A failure of the
    // receive callback ends the call; the failed message is consumed, the rest wait.
    void Update();
    void doReceivedMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms);
    void Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command);
    bool Remove(int16_t cmd);

    // Any thread. While a producer appends or Update hands over, these may lag by one batch.
    size_t queued() const {
        size_t out = _outCount.load(std::memory_order_acquire);
        return _inCount.load(std::memory_order_acquire) - out;
    }
    size_t queuedBytes() const {
        size_t out = _outBytes.load(std::memory_order_acquire);
        return _inBytes.load(std::memory_order_acquire) - out;
    }
    size_t maxBytes() const { return _maxBytes; }
    // Readers stopped on the limit, waiting to be resumed.
    size_t parked() const;
    // Zero: no time limit, only the messages queued when Update began.
    void SetBudget(std::chrono::nanoseconds budget) { _budget = budget; }

private:
    class Consumed;
    static size_t Footprint(const Batch& b);
    // Producers' side; the Locked forms with the queue lock held.
    Batch* Acquire();
    Batch* AcquireLocked();
    // The oldest batch that the main thread has finished with, out of the list (or null).
    Batch* TakeFinished();
    void Free(Batch* b);
    void Discard(Batch* batch);
    bool Append(Batch* batch);
    bool AppendLocked(Batch* batch);
    // Main thread: what Update has handed over leaves the counts; the readers that wait for
    // the queue to drain are resumed when it has.
    void Release(size_t count, size_t bytes);
    std::shared_ptr<NetMessage> Wrap(int16_t cmd, std::span<const uint8_t> body);

    size_t _maxBytes = kDefaultMaxBytes;
    std::chrono::nanoseconds _budget = std::chrono::milliseconds(kDefaultBudgetMs);
    std::map<int16_t, std::shared_ptr<MsgBaseCommand>> _dictHandlers;

    // Records and their Cost() ever appended (written by producers, under the queue lock, before
    // the batch is linked) and ever handed over (written by the main thread after it read the
    // batch): each count has one writer, so neither needs a read-modify-write. A reader loads
    // `out` before `in` (see queued()), so what is queued never reads below zero.
    alignas(64) std::atomic<size_t> _inCount{0};
    std::atomic<size_t> _inBytes{0};
    alignas(64) std::atomic<size_t> _outCount{0};
    std::atomic<size_t> _outBytes{0};
    // The last batch the main thread has finished with; the producer refills those before it.
    alignas(64) std::atomic<Batch*> _head;

    // Producers' side, under the queue lock.
    alignas(64) std::mutex _queueLock;
    Batch* _tail;      // the newest linked batch
    Batch* _oldest;    // the oldest batch still allocated: refilled first
    Batch* _headSeen;  // the last value of _head read
    size_t _held = 0;  // Footprint() of every allocated batch

    // Readers stopped on the limit. _parking is set while any wait, so that Update looks here
    // only then.
    mutable std::mutex _parkLock;
    std::vector<std::function<void()>> _resumes;
    std::atomic<bool> _parking{false};
    bool _abandoned = false;  // under the park lock

    // Main thread's side.
    alignas(64) size_t _next = 0;  // how far _head->next is handed over (record or byte)
    // Messages handed out before, refilled once nobody holds them or their stream any more (a
    // script's userdata of one lives until the Lua collector frees it, hence more than one).
    struct Pooled {
        std::shared_ptr<NetMessage> msg;
        size_t room;  // the largest body it was filled with
    };
    std::vector<Pooled> _pool;
    size_t _poolNext = 0;
    size_t _poolBytes = 0;  // room of every pooled message
};
