#include "vexil/core/thread.h"

#include <memory>
#include <new>

#include "vexil/core/nogc.h"

namespace vexil::core {

ThreadPool::ThreadPool(int32_t numThreads, size_t stackSize) {
    if (numThreads <= 0) numThreads = processorCount();
    threads_ = mallocArray<Thread>(static_cast<size_t>(numThreads));
    for (Thread& t : threads_) {
        std::destroy_at(&t);
        ::new (static_cast<void*>(&t)) Thread(ThreadCallback{&ThreadPool::workerLoop, this}, stackSize, false);
        t.start();
    }
}

ThreadPool::~ThreadPool() { stopAndJoin(); }

void ThreadPool::runTasks(int32_t count, TaskCallback task) {
    if (count <= 0) return;
    if (count == 1) {
        task(0);
        return;
    }
    startTasks(task, count);
    waitTasks();
}

void ThreadPool::startTasks(TaskCallback task, int32_t count) {
    if (count <= 0) return;
    {
        ScopedLock hold(workMutex_);
        task_ = task;
        taskCount_ = count;
        nextTask_ = 0;
        // No worker touches tasksDone_ now: the previous job was waited for.
        tasksDone_ = 0;
    }
    workCondition_.notifyAll();
    tasksStarted_ = true;
}

void ThreadPool::waitTasks() {
    if (!tasksStarted_) return;
    {
        ScopedLock hold(finishMutex_);
        // taskCount_ is written only by this (the driving) thread.
        while (tasksDone_ < taskCount_) finishCondition_.wait(finishMutex_);
    }
    tasksStarted_ = false;
}

void ThreadPool::workerLoop(void* context) {
    ThreadPool& pool = *static_cast<ThreadPool*>(context);
    for (;;) {
        TaskCallback task;
        int32_t index;
        int32_t count;
        {
            ScopedLock hold(pool.workMutex_);
            for (;;) {
                if (pool.nextTask_ < pool.taskCount_) {
                    index = pool.nextTask_++;
                    task = pool.task_;
                    count = pool.taskCount_;
                    break;
                }
                // A stopping pool still finishes the tasks already handed out.
                if (pool.stopFlag_) return;
                pool.workCondition_.wait(pool.workMutex_);
            }
        }
        task(index);
        // Only the job's last task wakes the waiting caller: waking it after
        // every task would only make it re-test and sleep again.
        bool jobDone;
        {
            ScopedLock hold(pool.finishMutex_);
            jobDone = ++pool.tasksDone_ == count;
        }
        if (jobDone) pool.finishCondition_.notifyOne();
    }
}

void ThreadPool::stopAndJoin() {
    if (threads_.empty()) return;
    {
        ScopedLock hold(workMutex_);
        stopFlag_ = true;
    }
    workCondition_.notifyAll();
    for (Thread& t : threads_) t.join();
    for (Thread& t : threads_) std::destroy_at(&t);
    freeArray(threads_);
    threads_ = {};
}

}  // namespace vexil::core
