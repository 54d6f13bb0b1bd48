#pragma once
// Thread: a native thread that runs one callback with its context.
// ThreadPool: worker threads that run the numbered tasks of one job in
// parallel while the caller waits. The editor makes one pool (one worker per
// processor) and gives it a job per render stage on every paint; the workers
// live as long as the pool, so a paint never creates a thread.
//
// Workers run with the floating-point modes the system gives new threads.
// Failures to create, start or join a thread stop the process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "vexil/core/sync.h"

namespace vexil::core {

// A function and its context, called with no argument.
struct ThreadCallback {
    void (*function)(void* context) = nullptr;
    void* context = nullptr;
};

// The processors the system reports, or 1 when it reports none.
int32_t processorCount();

// Not copyable or movable: a started thread holds a pointer to its Thread.
class Thread {
public:
    Thread() = default;
    // `stackSize` 0 asks for the system's default. When `ownsHandle` is false
    // the destructor leaves the native handle alone (whoever made the thread
    // joins it).
    Thread(ThreadCallback callback, size_t stackSize = 0, bool ownsHandle = true)
        : callback_(callback), stackSize_(stackSize), ownsHandle_(ownsHandle) {}
    // Releases a native handle that is owned and was not joined; the thread,
    // if still running, runs on detached.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Creates the thread suspended and then resumes it (Windows; POSIX threads
    // start at once). Called once.
    void start();
    // Waits without time limit until the thread has returned, then releases
    // its native handle. Does nothing for a thread not started.
    void join();

    bool started() const { return hasHandle_; }

private:
    friend struct ThreadEntry;

    uintptr_t handle_ = 0;  // HANDLE on Windows, pthread_t elsewhere
    ThreadCallback callback_;
    size_t stackSize_ = 0;
    bool ownsHandle_ = true;
    bool hasHandle_ = false;
};

// A task of a job: called with its index, 0 .. count-1.
struct TaskCallback {
    void (*function)(void* context, int32_t index) = nullptr;
    void* context = nullptr;

    void operator()(int32_t index) const { function(context, index); }

    // Wraps a callable object by reference: it must outlive the job.
    template <class F>
    static TaskCallback of(F& f) {
        return {[](void* c, int32_t index) { (*static_cast<F*>(c))(index); },
                const_cast<void*>(static_cast<const void*>(&f))};
    }
};

// One job at a time, driven by one thread: a started job must be waited for
// before the next starts. Tasks of a job run concurrently and in no fixed
// order; they must not depend on each other and must not throw.
class ThreadPool {
public:
    // `numThreads` 0 means one worker per processor. `stackSize` 0 is the
    // system's default. Starts every worker.
    explicit ThreadPool(int32_t numThreads = 0, size_t stackSize = 0);
    // Wakes and joins every worker (they finish the tasks already handed out).
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs tasks 0 .. count-1 and returns when all have finished. Count 0 or
    // less does nothing; a job of one task runs on the calling thread with no
    // synchronisation at all.
    virtual void runTasks(int32_t count, TaskCallback task);
    // Hands out a job and returns at once; the task's context must live until
    // waitTasks returns.
    virtual void startTasks(TaskCallback task, int32_t count);
    // Waits until the started job has finished; returns at once without one.
    virtual void waitTasks();

    // runTasks with any callable taking the index (held by reference).
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TaskCallback>)
    void runTasks(int32_t count, F&& f) {
        runTasks(count, TaskCallback::of(f));
    }

    int32_t threadCount() const { return static_cast<int32_t>(threads_.size()); }

private:
    static void workerLoop(void* pool);
    void stopAndJoin();

    std::span<Thread> threads_;
    UncheckedMutex workMutex_;          // guards task_, taskCount_, nextTask_, stopFlag_
    UncheckedCondition workCondition_;  // workers wait on it for tasks
    UncheckedMutex finishMutex_;        // guards tasksDone_
    UncheckedCondition finishCondition_;  // the job's driver waits on it
    TaskCallback task_;
    int32_t taskCount_ = 0;
    int32_t nextTask_ = 0;
    int32_t tasksDone_ = 0;
    bool stopFlag_ = false;
    bool tasksStarted_ = false;  // driving thread only
};

}  // namespace vexil::core
