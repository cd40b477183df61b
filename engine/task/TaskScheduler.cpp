/*
 * Keeps started coroutines as records and resumes each one when its pending wait is satisfied.
 * Start runs a task at once; a co_await inside it reaches RegisterWait through gCurrent, which
 * stores the wait in the record that running_ points to. The frame loop calls BeginFrame first,
 * since the passes compare waits with the frame and times it sets. Stopping a task only marks its
 * record; Compact frees the coroutine once depth_ shows that none is running.
 */
#include "engine/task/TaskScheduler.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace engine {

namespace {
std::mutex gWakeMutex;
std::condition_variable gWakeCv;
bool gWakePending = false;
TaskScheduler* gCurrent = nullptr;
}  // namespace

void MainThreadWaker::Notify() {
    {
        // Setting the flag under the mutex keeps a notification from falling between the waiter's
        // check and its sleep.
        std::lock_guard lock(gWakeMutex);
        gWakePending = true;
    }
    gWakeCv.notify_one();
}

bool MainThreadWaker::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(gWakeMutex);
    // A Notify made before this call is not lost: the flag is already set and the wait returns at
    // once. Several notifications before one wait count as one.
    bool woke = gWakeCv.wait_until(lock, deadline, [] { return gWakePending; });
    gWakePending = false;
    return woke;
}

namespace detail {
bool RegisterWait(std::coroutine_handle<> h, WaitRequest req) {
    TaskScheduler* s = TaskScheduler::Current();
    return s && s->RegisterWait(h, std::move(req));
}
}  // namespace detail

struct TaskScheduler::Record {
    Task::Handle root;
    Ref<Object> owner;
    // Tells a task that never had an owner from one whose owner is gone; the reference is null in
    // both cases.
    bool hasOwner = false;
    std::string name;
    TaskHandle state = std::make_shared<TaskState>();
    detail::WaitRequest wait;
    // The innermost suspended coroutine, which may be a nested child, while root stays the
    // outermost one.
    std::coroutine_handle<> resumeAt;
    long registeredFrame = 0;
    double until = 0;
    bool finished = false;
};

TaskScheduler::TaskScheduler() = default;

TaskScheduler::~TaskScheduler() {
    StopAll();
    if (gCurrent == this) gCurrent = nullptr;
}

TaskScheduler* TaskScheduler::Current() { return gCurrent; }
void TaskScheduler::MakeCurrent() { gCurrent = this; }

// An empty Task yields a handle that is already done, and no record is kept.
TaskHandle TaskScheduler::Start(Task task, Object* owner, std::string name) {
    auto rec = std::make_unique<Record>();
    rec->root = task.release();
    rec->owner = Ref<Object>(owner);
    rec->hasOwner = owner != nullptr;
    rec->name = std::move(name);
    TaskHandle state = rec->state;
    if (!rec->root) {
        state->done = true;
        return state;
    }
    // The reference survives growth of records_, because the vector holds pointers to heap
    // records.
    Record& r = *rec;
    records_.push_back(std::move(rec));
    r.resumeAt = r.root;
    Resume(r);
    return state;
}

bool TaskScheduler::RegisterWait(std::coroutine_handle<> h, detail::WaitRequest req) {
    // False makes await_suspend return false, so the coroutine carries on without waiting.
    if (!running_) return false;
    Record& r = *running_;
    r.resumeAt = h;
    r.registeredFrame = frame_;
    if (req.kind == detail::WaitKind::Seconds) r.until = gameTime_ + req.value;
    if (req.kind == detail::WaitKind::RealSeconds) r.until = realTime_ + req.value;
    r.wait = std::move(req);
    return true;
}

void TaskScheduler::Resume(Record& r) {
    Record* outer = running_;
    running_ = &r;
    ++depth_;
    // Both the resume point and the old wait are cleared before resuming, because the coroutine
    // may register its next wait during the call.
    auto h = std::exchange(r.resumeAt, {});
    r.wait = {};
    h.resume();
    --depth_;
    // A task can start another while it runs; restoring outer lets its own later waits reach its
    // own record.
    running_ = outer;
    if (r.root.done()) Finish(r);
}

void TaskScheduler::Finish(Record& r) {
    // A task stopped while it was running stays marked stopped, and Compact destroys its frame.
    if (r.finished) return;
    r.finished = true;
    // Copied out first, because the promise dies with the frame.
    std::exception_ptr err = r.root.promise().error;
    r.root.destroy();
    r.root = {};
    r.state->done = true;
    if (err) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        if (onError_) {
            onError_(r.name, what);
        } else {
            std::fprintf(stderr, "task %s failed: %s\n",
                         r.name.empty() ? "<unnamed>" : r.name.c_str(), what.c_str());
        }
    }
    ResumeWaitersOf(r.state.get());
}

void TaskScheduler::ResumeWaitersOf(const TaskState* state) {
    // The size is read again on each turn, since a resumed waiter may start tasks that append
    // records.
    for (size_t i = 0; i < records_.size(); ++i) {
        Record& w = *records_[i];
        if (!w.finished && w.resumeAt && w.wait.kind == detail::WaitKind::Handle &&
            w.wait.handle.get() == state) {
            Resume(w);
        }
    }
}

bool TaskScheduler::Ready(Record& r, bool endOfFrame) const {
    using detail::WaitKind;
    if (!r.resumeAt) return false;
    switch (r.wait.kind) {
        case WaitKind::EndOfFrame:
            return endOfFrame;
        case WaitKind::NextFrame:
            // A wait made in frame 7 is ready from frame 8, so a task looping on NextFrame runs
            // once per frame. Seconds{0} also waits for the next frame.
            return !endOfFrame && r.registeredFrame < frame_;
        case WaitKind::Seconds:
            return !endOfFrame && r.registeredFrame < frame_ && gameTime_ >= r.until;
        case WaitKind::RealSeconds:
            return !endOfFrame && r.registeredFrame < frame_ && realTime_ >= r.until;
        case WaitKind::Until:
            return !endOfFrame && (!r.wait.predicate || r.wait.predicate());
        case WaitKind::Op:
            return !r.wait.op || r.wait.op->IsDone();
        case WaitKind::Handle:
            return !r.wait.handle || r.wait.handle->finished();
        case WaitKind::None:
            return false;
    }
    return false;
}

void TaskScheduler::BeginFrame(long frame, double gameTime, double realTime) {
    frame_ = frame;
    gameTime_ = gameTime;
    realTime_ = realTime;
}

void TaskScheduler::ResumeUpdatePass() {
    size_t n = records_.size();  // tasks started during the pass wait for the next one
    for (size_t i = 0; i < n; ++i) {
        Record& r = *records_[i];
        if (r.finished) continue;
        if (r.hasOwner && !r.owner) {
            // The frame itself is freed by the Compact that ends the pass.
            r.finished = true;
            r.state->stopped = true;
            continue;
        }
        if (Ready(r, false)) Resume(r);
    }
    Compact();
}

void TaskScheduler::ResumeEndOfFrame() {
    size_t n = records_.size();
    for (size_t i = 0; i < n; ++i) {
        Record& r = *records_[i];
        if (!r.finished && (!r.hasOwner || r.owner) &&
            r.wait.kind == detail::WaitKind::EndOfFrame && Ready(r, true))
            Resume(r);
    }
    Compact();
}

int TaskScheduler::ServiceCompletions() {
    int resumed = 0;
    size_t n = records_.size();
    for (size_t i = 0; i < n; ++i) {
        Record& r = *records_[i];
        if (r.finished || (r.hasOwner && !r.owner)) continue;
        auto k = r.wait.kind;
        // Other kinds of wait are left to the frame passes, so this can run between frames without
        // advancing them.
        if ((k == detail::WaitKind::Op || k == detail::WaitKind::Handle) && Ready(r, false)) {
            Resume(r);
            ++resumed;
        }
    }
    Compact();
    return resumed;
}

void TaskScheduler::StopOwner(const Object* owner) {
    for (auto& r : records_) {
        if (!r->finished && r->hasOwner && r->owner.get() == owner) {
            r->finished = true;
            r->state->stopped = true;
        }
    }
    // Inside a running task the cleanup is put off, as that task may be among those stopped.
    if (depth_ == 0) Compact();
}

void TaskScheduler::StopAll() {
    for (auto& r : records_) {
        if (!r->finished) {
            r->finished = true;
            r->state->stopped = true;
        }
    }
    if (depth_ == 0) Compact();
}

void TaskScheduler::Compact() {
    if (depth_ > 0) return;  // a coroutine up the stack may still be running
    auto dead = std::stable_partition(records_.begin(), records_.end(),
                                      [](const auto& r) { return !r->finished; });
    // Records leave records_ before their frames are destroyed, because destructors of a
    // coroutine's locals may call back into the scheduler.
    std::vector<std::unique_ptr<Record>> gone;
    for (auto it = dead; it != records_.end(); ++it) gone.push_back(std::move(*it));
    records_.erase(dead, records_.end());
    for (auto& r : gone) {
        if (r->root) {
            auto h = std::exchange(r->root, {});
            h.destroy();  // a stopped task: destroying its frame destroys its children too
        }
    }
}

size_t TaskScheduler::TaskCount() const {
    size_t n = 0;
    // Finished records can linger until Compact, so they are not counted.
    for (auto& r : records_)
        if (!r->finished) ++n;
    return n;
}

}  // namespace engine
