#pragma once
// Step-wise tasks: C++20 coroutines started on an owner object and stopped when the owner is
// destroyed. A task runs synchronously until its first wait. Waits:
//   co_await NextFrame{};         the next frame's task pass
//   co_await EndOfFrame{};        this frame's end (after rendering)
//   co_await Seconds{s};          game time (scaled)
//   co_await RealSeconds{s};      real time
//   co_await Until{pred};         the first pass in which pred() is true
//   co_await op;                  a std::shared_ptr<AsyncOp>; resumes as soon as it completes
//   co_await ChildTask();         runs a nested task to its end
//   co_await handle;              a TaskHandle from StartTask: waits until that task ends

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/task/AsyncOp.h"

namespace engine {

class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool valid() const { return bool(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a task as a child: it starts now and the parent resumes when it ends.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() {
        if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

private:
    Handle h_;
};

// Shared state of a started task, for waiting on it or asking whether it is over.
struct TaskState {
    bool done = false;     // ran to its end (or failed)
    bool stopped = false;  // its owner went away first
    bool finished() const { return done || stopped; }
};
using TaskHandle = std::shared_ptr<TaskState>;

struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
    double seconds;
};
struct RealSeconds {
    double seconds;
};
struct Until {
    std::function<bool()> predicate;
};

namespace detail {
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Until, Op, Handle };
struct WaitRequest {
    WaitKind kind = WaitKind::None;
    double value = 0;
    std::function<bool()> predicate;
    std::shared_ptr<AsyncOp> op;
    TaskHandle handle;
};
// Registers the current task's wait with the running scheduler; false when no task is running
// (then the awaiting coroutine resumes at once).
bool RegisterWait(std::coroutine_handle<> h, WaitRequest req);

struct WaitAwaiter {
    WaitRequest req;
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    bool await_suspend(std::coroutine_handle<> h) { return RegisterWait(h, std::move(req)); }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter operator co_await(NextFrame) { return {{detail::WaitKind::NextFrame}}; }
inline detail::WaitAwaiter operator co_await(EndOfFrame) {
    return {{detail::WaitKind::EndOfFrame}};
}
inline detail::WaitAwaiter operator co_await(Seconds s) {
    return {{detail::WaitKind::Seconds, s.seconds}};
}
inline detail::WaitAwaiter operator co_await(RealSeconds s) {
    return {{detail::WaitKind::RealSeconds, s.seconds}};
}
inline detail::WaitAwaiter operator co_await(Until u) {
    bool now = u.predicate && u.predicate();
    return {{detail::WaitKind::Until, 0, std::move(u.predicate)}, now};
}
template <typename Op, typename = std::enable_if_t<std::is_base_of_v<AsyncOp, Op>>>
detail::WaitAwaiter operator co_await(const std::shared_ptr<Op>& op) {
    bool now = !op || op->IsDone();
    return {{detail::WaitKind::Op, 0, {}, op}, now};
}
inline detail::WaitAwaiter operator co_await(const TaskHandle& h) {
    bool now = !h || h->finished();
    return {{detail::WaitKind::Handle, 0, {}, {}, h}, now};
}

}  // namespace engine
