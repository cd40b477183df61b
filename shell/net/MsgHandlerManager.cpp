#include "shell/net/MsgHandlerManager.h"

#include "engine/core/Log.h"
#include "shell/net/NetManager.h"
#include "shell/net/NetMessage.h"

void MsgHandlerManager::receiveMsg(int16_t cmd, const std::vector<uint8_t>& bytes) {
    MessageBody body(cmd, bytes);
    std::lock_guard lock(_queueLock);
    messageQueue.push_back(std::move(body));
    _count.store(messageQueue.size(), std::memory_order_release);
}

void MsgHandlerManager::receiveBatch(std::vector<MessageBody>& batch) {
    std::lock_guard lock(_queueLock);
    for (auto& body : batch) messageQueue.push_back(std::move(body));
    batch.clear();
    _count.store(messageQueue.size(), std::memory_order_release);
}

size_t MsgHandlerManager::queued() const {
    std::lock_guard lock(_queueLock);
    return messageQueue.size();
}

void MsgHandlerManager::Update() {
    // Nothing queued: leave without building anything (a deque allocates even when empty).
    if (_count.load(std::memory_order_acquire) == 0) return;
    // Records are taken in batches (one lock per batch, not per message); what arrives during
    // the drain is taken by the next round, so it is still handled in this call.
    std::deque<MessageBody> batch;
    for (;;) {
        {
            std::lock_guard lock(_queueLock);
            if (messageQueue.empty()) return;
            batch.swap(messageQueue);
            _count.store(0, std::memory_order_relaxed);
        }
        while (!batch.empty()) {
            MessageBody record = std::move(batch.front());
            batch.pop_front();
            try {
                Game::NetManager::Instance()->HandleMessage(record.getCmd(), Wrap(record));
            } catch (...) {
                // Unhandled records go back in front of anything that arrived meanwhile.
                std::lock_guard lock(_queueLock);
                while (!batch.empty()) {
                    messageQueue.push_front(std::move(batch.back()));
                    batch.pop_back();
                }
                _count.store(messageQueue.size(), std::memory_order_relaxed);
                throw;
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
