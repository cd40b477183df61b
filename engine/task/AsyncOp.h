#pragma once
// An operation finished by another thread (a download, a bundle read) and awaited by a task on
// the main thread. Complete() wakes the main thread so the awaiting task resumes before the
// next frame instead of at it.

#include <atomic>
#include <chrono>
#include <memory>

namespace engine {

class MainThreadWaker {
public:
    // Called from any thread after something the main thread waits for has happened.
    static void Notify();
    // Main thread: sleeps until the deadline or a Notify(); returns true when notified.
    static bool WaitUntil(std::chrono::steady_clock::time_point deadline);
};

class AsyncOp {
public:
    virtual ~AsyncOp() = default;
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Thread-safe; the operation's results must be written before calling it.
    void Complete() {
        done_.store(true, std::memory_order_release);
        MainThreadWaker::Notify();
    }

private:
    std::atomic<bool> done_{false};
};

}  // namespace engine
