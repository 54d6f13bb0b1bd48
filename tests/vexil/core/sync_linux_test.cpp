// Signals delivered to a thread blocked on a semaphore (POSIX only).

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "concurrency_helpers.h"
#include "vexil/core/lockedqueue.h"

using namespace vexil::core;
using namespace vexil::core::testing;

namespace {
std::atomic<int> signalsHandled{0};
void onSignal(int) { signalsHandled.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// A pusher blocked on a full queue is hit by signals whose handler was
// installed without SA_RESTART, so sem_wait returns EINTR each time. It must
// keep waiting: if it went on, it would push into the full ring and overwrite
// the oldest message.
TEST(LockedQueue, PushWaitsThroughSignals) {
    Watchdog watchdog("push through signals", 60);
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    LockedQueue<int> queue(1);
    queue.pushBack(1);
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        queue.pushBack(2);
        pushed = true;
    });
    signalsHandled = 0;
    for (int i = 0; i < 50 && !pushed; ++i) {
        pthread_kill(pusher.native_handle(), SIGUSR1);
        sleepMs(2);
    }
    EXPECT_GT(signalsHandled, 0);
    EXPECT_FALSE(pushed) << "a signal let the push through a full queue";

    int out = 0;
    ASSERT_TRUE(queue.tryPopFront(out));
    EXPECT_EQ(out, 1) << "the first message was overwritten";
    pusher.join();
    ASSERT_TRUE(queue.tryPopFront(out));
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(queue.tryPopFront(out));
    sigaction(SIGUSR1, &previous, nullptr);
}
