#include "shell/net/MsgHandlerManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "shell/env/Settings.h"
#include "shell/net/NetManager.h"
#include "shell/net/NetMessage.h"

namespace {
// Records taken from the queue under one lock.
constexpr size_t kTake = 256;
}  // namespace

MsgHandlerManager::MsgHandlerManager() {
    long limit = Settings::GetInt("net.receive_queue_max_bytes");
    _maxBytes = limit > 0 ? static_cast<size_t>(limit) : kDefaultMaxBytes;
    long budget = Settings::GetInt("net.receive_budget_ms");
    _budget = std::chrono::milliseconds(budget >= 0 ? budget : kDefaultBudgetMs);
}

void MsgHandlerManager::receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes) {
    MessageBody body(cmd, bytes);
    std::lock_guard lock(_queueLock);
    _bytes += Cost(body);
    messageQueue.push_back(std::move(body));
    _count.store(messageQueue.size(), std::memory_order_release);
}

bool MsgHandlerManager::receiveBatch(std::vector<MessageBody>& batch) {
    std::lock_guard lock(_queueLock);
    for (auto& body : batch) {
        _bytes += Cost(body);
        messageQueue.push_back(std::move(body));
    }
    batch.clear();
    _count.store(messageQueue.size(), std::memory_order_release);
    return _bytes < _maxBytes;
}

bool MsgHandlerManager::Park(std::function<void()> resume) {
    std::lock_guard lock(_queueLock);
    if (_bytes <= _maxBytes / 2) return false;
    _resumes.push_back(std::move(resume));
    return true;
}

std::vector<std::function<void()>> MsgHandlerManager::TakeResumes() {
    std::vector<std::function<void()>> out;
    if (!_resumes.empty() && _bytes <= _maxBytes / 2) out.swap(_resumes);
    return out;
}

void MsgHandlerManager::ResumeAll() {
    std::vector<std::function<void()>> resumes;
    {
        std::lock_guard lock(_queueLock);
        resumes.swap(_resumes);
    }
    for (auto& resume : resumes) resume();
}

size_t MsgHandlerManager::queued() const {
    std::lock_guard lock(_queueLock);
    return messageQueue.size();
}

size_t MsgHandlerManager::queuedBytes() const {
    std::lock_guard lock(_queueLock);
    return _bytes;
}

size_t MsgHandlerManager::parked() const {
    std::lock_guard lock(_queueLock);
    return _resumes.size();
}

void MsgHandlerManager::PutBack(std::deque<MessageBody>& taken) {
    std::lock_guard lock(_queueLock);
    while (!taken.empty()) {
        _bytes += Cost(taken.back());
        messageQueue.push_front(std::move(taken.back()));
        taken.pop_back();
    }
    _count.store(messageQueue.size(), std::memory_order_relaxed);
}

void MsgHandlerManager::Update() {
    // Nothing queued: leave without building anything (a deque allocates even when empty).
    size_t left = _count.load(std::memory_order_acquire);
    if (left == 0) return;
    // Only what is queued now: a server that sends as fast as the scripts handle would
    // otherwise keep this call, and the frame, going for ever.
    using Clock = std::chrono::steady_clock;
    const bool timed = _budget.count() > 0;
    Clock::time_point lastRead = timed ? Clock::now() : Clock::time_point();
    const Clock::time_point deadline = timed ? lastRead + _budget : Clock::time_point::max();
    // The clock is read after every message while messages take long, and after fewer of them
    // (every 64th at most) while they are quick, which keeps its cost out of a fast stream.
    size_t stride = 1, sinceRead = 0;
    std::deque<MessageBody> taken;
    while (left > 0) {
        std::vector<std::function<void()>> resumes;
        {
            std::lock_guard lock(_queueLock);
            for (size_t n = std::min(left, kTake); n > 0 && !messageQueue.empty(); --n) {
                _bytes -= Cost(messageQueue.front());
                taken.push_back(std::move(messageQueue.front()));
                messageQueue.pop_front();
            }
            _count.store(messageQueue.size(), std::memory_order_relaxed);
            resumes = TakeResumes();
        }
        if (taken.empty()) return;
        // Readers that stopped on a full queue start again while these are handled.
        for (auto& resume : resumes) resume();
        while (!taken.empty()) {
            MessageBody record = std::move(taken.front());
            taken.pop_front();
            --left;
            try {
                Game::NetManager::Instance()->HandleMessage(record.getCmd(), Wrap(record));
            } catch (...) {
                // Unhandled records go back in front of anything that arrived meanwhile.
                PutBack(taken);
                throw;
            }
            if (timed && left > 0 && ++sinceRead >= stride) {
                Clock::time_point now = Clock::now();
                if (now >= deadline) {
                    PutBack(taken);
                    return;
                }
                bool quick = now - lastRead < std::chrono::microseconds(20);
                stride = quick ? std::min<size_t>(stride * 2, 64) : 1;
                lastRead = now;
                sinceRead = 0;
            }
        }
    }
}

namespace {
// Bounds of the message pool: how many it keeps, how many it looks at per message, and the
// largest body it refills (a bigger one gets a stream of its own, so that no pooled stream
// keeps a large buffer alive).
constexpr size_t kPoolSize = 1024;
constexpr int kPoolProbes = 4;
constexpr size_t kPoolBodyMax = 4096;

bool Unheld(const std::shared_ptr<NetMessage>& m) {
    return m.use_count() == 1 && m->memStream().use_count() == 1;
}
}  // namespace

std::shared_ptr<NetMessage> MsgHandlerManager::Wrap(const MessageBody& record) {
    auto bytes = record.bytes();
    if (bytes.size() > kPoolBodyMax) {
        auto ms = std::make_shared<engine::MemoryStream>();
        ms->Assign(bytes.data(), bytes.size());
        ms->SetFixedSize(true);
        return std::make_shared<NetMessage>(std::move(ms));
    }
    // A message and its stream that nobody else holds are refilled instead of allocated
    // again: nobody can observe the difference. Only this thread hands them out, so an unheld
    // one stays unheld until it is returned.
    std::shared_ptr<NetMessage>* slot = nullptr;
    for (int i = 0; i < kPoolProbes && i < static_cast<int>(_pool.size()); ++i) {
        auto& m = _pool[_poolNext];
        _poolNext = (_poolNext + 1) % _pool.size();
        if (Unheld(m)) {
            slot = &m;
            break;
        }
    }
    if (!slot) {
        auto fresh = std::make_shared<NetMessage>(std::make_shared<engine::MemoryStream>());
        if (_pool.size() < kPoolSize) {
            _pool.push_back(std::move(fresh));
            slot = &_pool.back();
        } else {
            // Full of held messages: the one in this place stays with its holders.
            slot = &_pool[_poolNext];
            _poolNext = (_poolNext + 1) % _pool.size();
            *slot = std::move(fresh);
        }
    }
    auto& ms = *(*slot)->memStream();
    ms.SetFixedSize(false);
    ms.Assign(bytes.data(), bytes.size());
    ms.SetFixedSize(true);
    return *slot;
}

void MsgHandlerManager::doReceivedMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms) {
    Game::NetManager::Instance()->HandleMessage(cmd, std::make_shared<NetMessage>(std::move(ms)));
}

void MsgHandlerManager::Register(int16_t cmd, std::shared_ptr<MsgBaseCommand> command) {
    if (_dictHandlers.count(cmd)) {
        engine::Log::Info("已经注册过该方法，请监听此消息的事件即可 : " + std::to_string(cmd));
        return;
    }
    _dictHandlers.emplace(cmd, std::move(command));
}

bool MsgHandlerManager::Remove(int16_t cmd) { return _dictHandlers.erase(cmd) > 0; }
