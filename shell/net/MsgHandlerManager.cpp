#include "shell/net/MsgHandlerManager.h"

#include <algorithm>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "shell/env/Settings.h"
#include "shell/net/FrameCutter.h"
#include "shell/net/NetManager.h"
#include "shell/net/NetMessage.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

// One network read's messages: either its frames as they came, headers and all, in `bytes`
// (`frames` of them), or bodies back to back in `bytes` with a record of where each one is.
struct MsgHandlerManager::Batch {
    struct Record {
        int16_t cmd;
        uint32_t offset;
        uint32_t length;
    };
    // Written by the producer that links the next batch, read by the main thread.
    std::atomic<Batch*> next{nullptr};
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
    size_t frames = 0;
    size_t cost = 0;
    size_t footprint = 0;  // what the producers count it as holding
    size_t count() const { return frames ? frames : records.size(); }
    // Where the main thread has handed over everything (`at` is how far it is).
    bool Done(size_t at) const { return at == (frames ? bytes.size() : records.size()); }
    // The message at `at`, which moves past it.
    int16_t Take(size_t& at, std::span<const uint8_t>& body) const {
        if (frames) {
            const uint8_t* h = bytes.data() + at;
            size_t length = static_cast<size_t>(FrameCutter::BodyLength(h));
            body = {h + FrameCutter::HeaderSize, length};
            at += FrameCutter::HeaderSize + length;
            return FrameCutter::Command(h);
        }
        const Record& r = records[at++];
        body = {bytes.data() + r.offset, r.length};
        return r.cmd;
    }
};

namespace {
// Memory that batches may hold between reads: enough for the main thread to fall a few reads
// behind without an allocation. Past it the producer frees what the main thread has finished
// with, so that a burst does not keep its peak in memory.
constexpr size_t kKeptBytes = 1u << 20;
// A batch that grew past this is not refilled (a large body, or a read of tiny frames).
constexpr size_t kKeptBatchBytes = 256u << 10;
// Update gives back what it handed over to the shared counts once this much has gathered, and
// when it returns.
constexpr size_t kReleaseBytes = 64u << 10;
}  // namespace

MsgHandlerManager::MsgHandlerManager() {
    long limit = Settings::GetInt("net.receive_queue_max_bytes");
    _maxBytes = limit > 0 ? static_cast<size_t>(limit) : kDefaultMaxBytes;
    long budget = Settings::GetInt("net.receive_budget_ms");
    _budget = std::chrono::milliseconds(budget >= 0 ? budget : kDefaultBudgetMs);
    // An empty batch in front: the main thread has always finished with one.
    Batch* front = new Batch;
    front->footprint = Footprint(*front);
    _held = front->footprint;
    _head.store(front, std::memory_order_relaxed);
    _tail = _oldest = _headSeen = front;
}

MsgHandlerManager::~MsgHandlerManager() {
    // The last owner is the only thread left that can reach the queue.
    for (Batch* b = _oldest; b;) {
        Batch* next = b->next.load(std::memory_order_relaxed);
        Free(b);
        b = next;
    }
}

// Memory ordering of the hand-off, which must hold on weakly ordered processors too:
//  - Append fills a batch, counts it, and only then links it with a release store of the
//    previous tail's `next`; Update reads that `next` with an acquire load. Everything written
//    into the batch, and the counts, therefore happen before the main thread reads the batch.
//  - Update stores a finished batch into _head with release after its last read of the
//    batches up to it; Acquire loads _head with acquire before it refills any batch in front
//    of it, so the main thread's reads of a batch happen before the producer writes it again.
//    The batch in _head itself is never refilled: its `next` is where the main thread goes on.
size_t MsgHandlerManager::Footprint(const Batch& b) {
    return sizeof(Batch) + b.bytes.capacity() + b.records.capacity() * sizeof(Batch::Record);
}

MsgHandlerManager::Batch* MsgHandlerManager::TakeFinished() {
    if (_oldest == _headSeen) {
        _headSeen = _head.load(std::memory_order_acquire);
        if (_oldest == _headSeen) return nullptr;
    }
    Batch* b = _oldest;
    _oldest = b->next.load(std::memory_order_relaxed);  // linked by a producer, under the lock
    return b;
}

void MsgHandlerManager::Free(Batch* b) {
    _held -= b->footprint;
    delete b;
}

MsgHandlerManager::Batch* MsgHandlerManager::AcquireLocked() {
    while (Batch* b = TakeFinished()) {
        if (_held > kKeptBytes || b->footprint > kKeptBatchBytes) {
            Free(b);
            continue;
        }
        b->next.store(nullptr, std::memory_order_relaxed);
        b->records.clear();
        b->bytes.clear();
        b->frames = 0;
        b->cost = 0;
        return b;
    }
    Batch* b = new Batch;
    b->footprint = Footprint(*b);
    _held += b->footprint;
    return b;
}

MsgHandlerManager::Batch* MsgHandlerManager::Acquire() {
    std::lock_guard lock(_queueLock);
    return AcquireLocked();
}

void MsgHandlerManager::Discard(Batch* batch) {
    // Out of the list: nobody else can see it.
    std::lock_guard lock(_queueLock);
    Free(batch);
}

bool MsgHandlerManager::AppendLocked(Batch* batch) {
    size_t footprint = Footprint(*batch);
    _held += footprint - batch->footprint;
    batch->footprint = footprint;
    const size_t cost = batch->cost;
    // Only producers write these, and only under this lock.
    _inCount.store(_inCount.load(std::memory_order_relaxed) + batch->count(),
                   std::memory_order_relaxed);
    const size_t in = _inBytes.load(std::memory_order_relaxed) + cost;
    _inBytes.store(in, std::memory_order_relaxed);
    _tail->next.store(batch, std::memory_order_release);
    _tail = batch;
    // What the main thread has finished with goes back while more than enough is held.
    while (_held > kKeptBytes) {
        Batch* b = TakeFinished();
        if (!b) break;
        Free(b);
    }
    return in - _outBytes.load(std::memory_order_acquire) < _maxBytes;
}

bool MsgHandlerManager::Append(Batch* batch) {
    std::lock_guard lock(_queueLock);
    return AppendLocked(batch);
}

MsgHandlerManager::Writer::Writer(MsgHandlerManager& queue)
    : _queue(queue), _batch(queue.Acquire()) {}

MsgHandlerManager::Writer::~Writer() {
    if (_batch) _queue.Discard(_batch);
}

void MsgHandlerManager::Writer::Add(int16_t cmd, const uint8_t* body, size_t length) {
    auto& b = *_batch;
    b.records.push_back(
        {cmd, static_cast<uint32_t>(b.bytes.size()), static_cast<uint32_t>(length)});
    b.bytes.insert(b.bytes.end(), body, body + length);
    b.cost += Cost(length);
}

void MsgHandlerManager::Writer::CopyFrames(const uint8_t* run, size_t size, size_t frames) {
    auto& b = *_batch;
    b.bytes.assign(run, run + size);
    b.frames = frames;
    b.cost = frames * (kRecordCost - FrameCutter::HeaderSize) + size;
}

bool MsgHandlerManager::Writer::empty() const { return _batch->count() == 0; }

bool MsgHandlerManager::Writer::Commit() {
    Batch* b = std::exchange(_batch, nullptr);
    if (b->count() == 0) {
        _queue.Discard(b);
        return _queue.queuedBytes() < _queue._maxBytes;
    }
    return _queue.Append(b);
}

void MsgHandlerManager::receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(_queueLock);
    Batch* b = AcquireLocked();
    b->records.push_back({cmd, 0, static_cast<uint32_t>(bytes.size())});
    b->bytes.assign(bytes.begin(), bytes.end());
    b->cost = Cost(bytes.size());
    AppendLocked(b);
}

bool MsgHandlerManager::receiveBatch(std::vector<MessageBody>& batch) {
    Writer w(*this);
    for (const auto& record : batch) {
        auto body = record.bytes();
        w.Add(record.getCmd(), body.data(), body.size());
    }
    batch.clear();
    return w.Commit();
}

// Parking against the main thread's drain is a store followed by a load on each side (Park:
// _parking, then _outBytes; Release: _outBytes, then _parking), all sequentially consistent:
// either Park sees the drained count and does not park, or Release sees _parking and looks at
// the kept resumes under the park lock. A reader is never left parked on a drained queue.
bool MsgHandlerManager::Park(std::function<void()> resume) {
    std::lock_guard lock(_parkLock);
    // A reader that filled this queue just before it was abandoned would wait for ever.
    if (_abandoned) return false;
    _resumes.push_back(std::move(resume));
    _parking.store(true, std::memory_order_seq_cst);
    size_t out = _outBytes.load(std::memory_order_seq_cst);
    if (_inBytes.load(std::memory_order_relaxed) - out <= _maxBytes / 2) {
        _resumes.pop_back();
        if (_resumes.empty()) _parking.store(false, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void MsgHandlerManager::ResumeAll() {
    std::vector<std::function<void()>> resumes;
    {
        std::lock_guard lock(_parkLock);
        resumes.swap(_resumes);
        _parking.store(false, std::memory_order_relaxed);
        _abandoned = true;
    }
    for (auto& resume : resumes) resume();
}

size_t MsgHandlerManager::parked() const {
    std::lock_guard lock(_parkLock);
    return _resumes.size();
}

void MsgHandlerManager::Release(size_t count, size_t bytes) {
    if (count == 0) return;
    // Only this thread writes these. The batches handed over were appended before this thread
    // read them, so `in` as loaded here covers them: what is left never reads below zero.
    _outCount.store(_outCount.load(std::memory_order_relaxed) + count, std::memory_order_release);
    const size_t out = _outBytes.load(std::memory_order_relaxed) + bytes;
    _outBytes.store(out, std::memory_order_seq_cst);
    if (_inBytes.load(std::memory_order_acquire) - out > _maxBytes / 2 ||
        !_parking.load(std::memory_order_seq_cst))
        return;
    std::vector<std::function<void()>> resumes;
    {
        std::lock_guard lock(_parkLock);
        // A reader parks only after its batch was counted in, and the load of _parking that saw
        // it park synchronised with it: `in` here includes that batch.
        if (_inBytes.load(std::memory_order_acquire) - out <= _maxBytes / 2) {
            resumes.swap(_resumes);
            _parking.store(false, std::memory_order_relaxed);
        }
    }
    // Outside the lock: a resume may park again at once.
    for (auto& resume : resumes) resume();
}

// What one Update has handed over, released from the counts when a batch is finished, and
// when the call ends, however it ends (the receive callback may raise).
class MsgHandlerManager::Consumed {
public:
    explicit Consumed(MsgHandlerManager& q) : _q(q) {}
    ~Consumed() { Flush(); }
    void Add(size_t length) {
        ++_count;
        _bytes += Cost(length);
    }
    // At the end of a batch: the shared counts are touched only now and then.
    void Gathered() {
        if (_bytes >= kReleaseBytes) Flush();
    }
    void Flush() {
        size_t count = std::exchange(_count, 0), bytes = std::exchange(_bytes, 0);
        _q.Release(count, bytes);
    }

private:
    MsgHandlerManager& _q;
    size_t _count = 0, _bytes = 0;
};

void MsgHandlerManager::Update() {
    // Nothing queued: leave at once (the per-frame pump of an idle link).
    size_t left =
        _inCount.load(std::memory_order_acquire) - _outCount.load(std::memory_order_relaxed);
    if (left == 0) return;
    engine::profile::Scope receive("net receive");
    receive.Arg("queued", static_cast<long long>(left));
    // Only what is queued now: a server that sends as fast as the scripts handle would
    // otherwise keep this call, and the frame, going for ever.
    using Clock = std::chrono::steady_clock;
    const bool timed = _budget.count() > 0;
    Clock::time_point lastRead = timed ? Clock::now() : Clock::time_point();
    const Clock::time_point deadline = timed ? lastRead + _budget : Clock::time_point::max();
    // The clock is read after every message while messages take long, and after fewer of them
    // (every 64th at most) while they are quick, which keeps its cost out of a fast stream.
    size_t stride = 1, sinceRead = 0;
    auto* net = Game::NetManager::Instance();
    // Held while it runs: a callback may replace itself.
    std::shared_ptr<const Game::NetManager::ReceiveCallback> callback;
    Consumed consumed(*this);
    while (left > 0) {
        // Everything is read from the members again after each callback: a callback may pump
        // the queue itself, which moves on where this call stands.
        Batch* head = _head.load(std::memory_order_relaxed);  // only this thread stores it
        Batch* batch = head->next.load(std::memory_order_acquire);
        if (!batch) return;
        if (batch->Done(_next)) {
            // Finished: the producer may refill what lies in front of it.
            _next = 0;
            _head.store(batch, std::memory_order_release);
            consumed.Gathered();
            continue;
        }
        std::span<const uint8_t> body;
        const int16_t cmd = batch->Take(_next, body);
        --left;
        consumed.Add(body.size());
        const auto& current = net->ReceiveMsgHandler();
        if (current) {
            if (current != callback) callback = current;
            engine::profile::Scope message("net message");
            message.Arg("cmd", cmd);
            message.Arg("bytes", static_cast<long long>(body.size()));
            (*callback)(cmd, Wrap(cmd, body));
        }
        if (timed && left > 0 && ++sinceRead >= stride) {
            Clock::time_point now = Clock::now();
            if (now >= deadline) return;
            bool quick = now - lastRead < std::chrono::microseconds(20);
            stride = quick ? std::min<size_t>(stride * 2, 64) : 1;
            lastRead = now;
            sinceRead = 0;
        }
    }
    // A batch finished with the last message goes at once, not at the next call.
    Batch* head = _head.load(std::memory_order_relaxed);
    if (Batch* batch = head->next.load(std::memory_order_acquire); batch && batch->Done(_next)) {
        _next = 0;
        _head.store(batch, std::memory_order_release);
    }
}

namespace {
// Bounds of the message pool. A script's userdata of a message holds it until the Lua
// collector frees that userdata, which for a stream of messages is thousands of messages
// later; the pool grows to that many so that it finds free ones, within kPoolSize messages and
// kPoolBytes of bodies (past kPoolFree messages, which may always be kept). It looks at a few
// per message, oldest first. A body larger than kPoolBodyMax gets a stream of its own, so that
// no pooled stream keeps a large buffer alive.
constexpr size_t kPoolSize = 16384;
constexpr size_t kPoolFree = 1024;
constexpr size_t kPoolBytes = 1u << 20;
constexpr int kPoolProbes = 4;
constexpr size_t kPoolBodyMax = 4096;

bool Unheld(const std::shared_ptr<NetMessage>& m) {
    return m.use_count() == 1 && m->memStream().use_count() == 1;
}
}  // namespace

std::shared_ptr<NetMessage> MsgHandlerManager::Wrap(int16_t, std::span<const uint8_t> bytes) {
    if (bytes.size() > kPoolBodyMax) {
        auto ms = std::make_shared<engine::MemoryStream>();
        ms->Assign(bytes.data(), bytes.size());
        ms->SetFixedSize(true);
        return std::make_shared<NetMessage>(std::move(ms));
    }
    // A message and its stream that nobody else holds are refilled instead of allocated
    // again: nobody can observe the difference. Only this thread hands them out, so an unheld
    // one stays unheld until it is returned.
    Pooled* slot = nullptr;
    for (int i = 0; i < kPoolProbes && i < static_cast<int>(_pool.size()); ++i) {
        auto& p = _pool[_poolNext];
        _poolNext = (_poolNext + 1) % _pool.size();
        if (Unheld(p.msg)) {
            slot = &p;
            break;
        }
    }
    if (!slot) {
        auto fresh = std::make_shared<NetMessage>(std::make_shared<engine::MemoryStream>());
        if (_pool.size() < kPoolFree ||
            (_pool.size() < kPoolSize && _poolBytes + bytes.size() <= kPoolBytes)) {
            _pool.push_back({std::move(fresh), 0});
            slot = &_pool.back();
        } else {
            // Full of held messages: the one in this place stays with its holders.
            slot = &_pool[_poolNext];
            _poolNext = (_poolNext + 1) % _pool.size();
            _poolBytes -= slot->room;
            *slot = {std::move(fresh), 0};
        }
    }
    if (bytes.size() > slot->room) {
        _poolBytes += bytes.size() - slot->room;
        slot->room = bytes.size();
    }
    auto& ms = *slot->msg->memStream();
    ms.SetFixedSize(false);
    ms.Assign(bytes.data(), bytes.size());
    ms.SetFixedSize(true);
    return slot->msg;
}

void MsgHandlerManager::doReceivedMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms) {
    Game::NetManager::Instance()->HandleMessage(cmd, std::make_shared<NetMessage>(std::move(ms)));
}

void MsgHandlerManager::Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command) {
    if (_dictHandlers.count(cmd)) {
        kLog.Info("已经注册过该方法，请监听此消息的事件即可 : {}", cmd);
        return;
    }
    _dictHandlers.emplace(cmd, std::move(command));
}

bool MsgHandlerManager::Remove(int16_t cmd) { return _dictHandlers.erase(cmd) > 0; }
