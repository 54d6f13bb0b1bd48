/*
 * Tests Thread and ThreadPool. A Thread runs its callback once, on another thread, after start()
 * and before join() returns. A ThreadPool runs task indices 0 to count-1, either with runTasks,
 * which returns only when all of them have finished, or with startTasks followed by waitTasks. A
 * pool built with a count of 0 gets one worker per processorCount(). Watchdog, eventually, sleepMs
 * and kSlowFactor come from concurrency_helpers.h; the watchdog turns a hang into a failure
 * instead of a stuck run.
 */
#include "vexil/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "concurrency_helpers.h"

using namespace vexil::core;
using namespace vexil::core::testing;

// The callback gets only a void pointer, so the counter and the thread id are bundled in Context
// and cast back inside the lambda, which captures nothing.
TEST(Thread, RunsItsCallbackOnce) {
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    struct Context {
        std::atomic<int>* calls;
        std::thread::id* ranOn;
    } context{&calls, &ranOn};
    {
        Thread t(ThreadCallback{[](void* c) {
                                    auto* ctx = static_cast<Context*>(c);
                                    *ctx->ranOn = std::this_thread::get_id();
                                    ++*ctx->calls;
                                },
                                &context},
                 256 * 1024);
        // Constructing the Thread must not run anything: started() stays false until start() is
        // called.
        EXPECT_FALSE(t.started());
        t.start();
        EXPECT_TRUE(t.started());
        // join() before the block ends, so calls and ranOn are read only after the callback has
        // finished; the Thread itself is destroyed at the closing brace.
        t.join();
    }
    EXPECT_EQ(calls, 1);
    // A different id shows the callback ran on a new thread, not inline inside start().
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(ThreadPool, WorkerCount) {
    EXPECT_GE(processorCount(), 1);
    // A count of 0 means one worker per processor, as the next check requires.
    ThreadPool perProcessor(0);
    EXPECT_EQ(perProcessor.threadCount(), processorCount());
    ThreadPool three(3);
    EXPECT_EQ(three.threadCount(), 3);
}

TEST(ThreadPool, CountZeroRunsNothingAndCountOneRunsOnTheCaller) {
    ThreadPool pool(4);
    int calls = 0;
    // With zero tasks the callback is never invoked; with one task it runs at index 0 on the
    // calling thread itself, although four workers exist.
    pool.runTasks(0, [&](int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread::id ranOn;
    int32_t index = -1;
    pool.runTasks(1, [&](int32_t i) {
        ranOn = std::this_thread::get_id();
        index = i;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(ThreadPool, RunsEveryIndexOnceAndReturnsWhenAllFinished) {
    Watchdog watchdog("runTasks", 60);
    ThreadPool pool(4);
    std::atomic<int> runs[8] = {};
    std::atomic<int> finished{0};
    // Each task sleeps briefly so several are in flight at once; runs[i] catches a skipped or
    // doubled index, and finished catches runTasks returning early.
    pool.runTasks(8, [&](int32_t i) {
        sleepMs(2);
        ++runs[i];
        ++finished;
    });
    EXPECT_EQ(finished, 8) << "returned before every task had finished";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(runs[i], 1) << "index " << i;
}

// Two tasks that can only finish together: the pool runs tasks of a job at
// the same time, on workers.
TEST(ThreadPool, TasksRunInParallelOnWorkers) {
    Watchdog watchdog("parallel tasks", 60);
    ThreadPool pool(2);
    std::atomic<int> arrived{0};
    std::atomic<int> onCaller{0};
    std::atomic<int> met{0};
    const auto caller = std::this_thread::get_id();
    // Each task waits in eventually() until both have arrived. If the pool ran them one after
    // another, the first would wait alone and met would stay below 2. onCaller must stay 0: with
    // two tasks neither runs on the caller.
    pool.runTasks(2, [&](int32_t) {
        if (std::this_thread::get_id() == caller) ++onCaller;
        ++arrived;
        if (eventually([&] { return arrived == 2; })) ++met;
    });
    EXPECT_EQ(met, 2);
    EXPECT_EQ(onCaller, 0);
}

// Back-to-back jobs of varying size on every core: each task of each job runs
// exactly once, and no completion or job hand-out is lost (a lost wake-up
// would hang and trip the watchdog).
TEST(ThreadPool, AThousandBackToBackJobs) {
    Watchdog watchdog("1000 jobs", 300);
    ThreadPool pool(0);
    // Fewer jobs on builds where kSlowFactor is above 1.
    const int jobs = 1000 / kSlowFactor;
    // Only up to 24 tasks run (count = 2 + job % 23, so job 22 gives 24 and job 23 gives 2). The
    // 64 slots let the check below also catch a touched index at or past count.
    std::vector<std::atomic<int>> runs(64);
    int wrong = 0;
    for (int job = 0; job < jobs; ++job) {
        int32_t count = 2 + job % 23;
        // Cleared before each job, so a task left over from the previous job would show as a 2 or
        // as a stray 1.
        for (auto& r : runs) r.store(0, std::memory_order_relaxed);
        pool.runTasks(count, [&](int32_t i) { runs[static_cast<size_t>(i)].fetch_add(1); });
        for (int32_t i = 0; i < 64; ++i) {
            if (runs[static_cast<size_t>(i)].load() != (i < count ? 1 : 0)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ThreadPool, StartAndWaitSeparately) {
    Watchdog watchdog("startTasks/waitTasks", 60);
    ThreadPool pool(3);
    pool.waitTasks();  // no job started: returns at once
    std::atomic<int> sum{0};
    auto task = [&](int32_t i) { sum += i + 1; };
    // startTasks returns without waiting; waitTasks then blocks until the job is done. Indices 0
    // to 9 add 1 to 10, so the sum is 55.
    pool.startTasks(TaskCallback::of(task), 10);
    pool.waitTasks();
    EXPECT_EQ(sum, 55);
    pool.waitTasks();  // already waited for
}

TEST(ThreadPool, DestroyingWakesAndJoinsSleepingWorkers) {
    Watchdog watchdog("pool destruction", 120);
    // Twenty rounds, or five when kSlowFactor is above 1. Odd rounds run a job first. Even rounds
    // destroy a pool whose workers never received work, so destruction must wake them from sleep
    // and join them.
    for (int i = 0; i < 20 / (kSlowFactor > 1 ? 4 : 1); ++i) {
        auto pool = std::make_unique<ThreadPool>(3, 128 * 1024);
        if (i % 2) {
            std::atomic<int> n{0};
            pool->runTasks(5, [&](int32_t) { ++n; });
            EXPECT_EQ(n, 5);
        }
        pool.reset();
    }
}
