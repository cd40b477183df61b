#pragma once
// Runs the step-wise tasks of one frame loop. Each started task is a record holding its
// outermost coroutine, its owner and its one pending wait; the frame loop calls the passes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Object.h"
#include "engine/task/Task.h"

namespace engine {

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // The scheduler that awaitables register with; set by the frame loop that owns it.
    static TaskScheduler* Current();
    void MakeCurrent();

    // Starts `task` now; it runs until its first wait. With an owner, the task is stopped (its
    // coroutine frames destroyed) once the owner is destroyed.
    TaskHandle Start(Task task, Object* owner = nullptr, std::string name = {});
    // Stops every task of this owner (the owner is being destroyed).
    void StopOwner(const Object* owner);
    void StopAll();

    // The frame loop's passes. `frame` is the frame count, times in seconds.
    void BeginFrame(long frame, double gameTime, double realTime);
    void ResumeUpdatePass();  // next-frame, time, predicate, operation and task waits
    void ResumeEndOfFrame();  // end-of-frame waits
    // Resumes tasks whose awaited operation has completed; returns how many were resumed.
    int ServiceCompletions();

    size_t TaskCount() const;

    // Where a task's uncaught exception is reported (a scene's scheduler logs it); without a
    // handler it goes to standard error.
    using ErrorHandler = std::function<void(const std::string& task, const std::string& what)>;
    void SetErrorHandler(ErrorHandler h) { onError_ = std::move(h); }

    // Used by the awaitables.
    bool RegisterWait(std::coroutine_handle<> h, detail::WaitRequest req);

private:
    struct Record;
    void Resume(Record& r);
    void Finish(Record& r);
    bool Ready(Record& r, bool endOfFrame) const;
    void Compact();
    void ResumeWaitersOf(const TaskState* state);

    std::vector<std::unique_ptr<Record>> records_;
    Record* running_ = nullptr;
    long frame_ = 0;
    double gameTime_ = 0, realTime_ = 0;
    int depth_ = 0;
    ErrorHandler onError_;
};

}  // namespace engine
