/*
 * Tests the sync primitives UncheckedMutex, ScopedLock, UncheckedSemaphore and UncheckedCondition.
 * The mutex is recursive for the thread that holds it. The semaphore counts notifications. The
 * condition releases the mutex while it waits, takes it back before returning, and does not store
 * a notify that has no waiter. Several tests only see the state from another thread, since the
 * holder itself can always lock again. Others use counters guarded by the mutex to know that
 * waiters are really inside the wait before they notify, and a watchdog bounds each test that
 * could hang.
 */
#include "vexil/core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vexil::core;

TEST(UncheckedMutex, IsRecursiveForItsHolder) {
    UncheckedMutex m;
    m.lock();
    m.lock();
    // After two lock calls, tryLock by the holder also succeeds, so the mutex is now held three
    // times.
    EXPECT_TRUE(m.tryLock());
    std::atomic<int> otherGot{-1};
    std::thread t([&] { otherGot = m.tryLock() ? 1 : 0; });
    t.join();
    EXPECT_EQ(otherGot, 0);
    m.unlock();
    m.unlock();
    std::thread t2([&] { otherGot = m.tryLock() ? 1 : 0; });
    t2.join();
    // Two unlocks after three acquisitions leave one hold, so another thread still fails.
    EXPECT_EQ(otherGot, 0) << "still held once";
    m.unlock();
    std::thread t3([&] {
        otherGot = m.tryLock() ? 1 : 0;
        if (otherGot) m.unlock();
    });
    t3.join();
    // The third unlock releases the mutex, and the helper thread unlocks what it took so that
    // nothing stays held.
    EXPECT_EQ(otherGot, 1);
}

TEST(UncheckedMutex, ExcludesOtherThreads) {
    UncheckedMutex m;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ScopedLock lock(m);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    // 3 x 20000 increments reach 60000 only if no two threads were in the critical section at
    // once.
    EXPECT_EQ(counter, 60000);
}

// ---------------------------------------------------------------------------

#include <chrono>
#include <vector>

#include "concurrency_helpers.h"

using namespace vexil::core::testing;

TEST(UncheckedSemaphore, CountsTryWaitsAndNotifies) {
    UncheckedSemaphore s(2);
    EXPECT_TRUE(s.tryWait());
    EXPECT_TRUE(s.tryWait());
    // The initial count of 2 allows exactly two successful tryWait calls.
    EXPECT_FALSE(s.tryWait());
    s.notify();
    EXPECT_TRUE(s.tryWait());
    EXPECT_FALSE(s.tryWait());
}

TEST(UncheckedSemaphore, WaitBlocksUntilNotified) {
    Watchdog watchdog("semaphore wait", 60);
    UncheckedSemaphore s(0);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        s.wait();
        returned = true;
    });
    // The waiter gets 30 ms to return on its own, so a wait that does not block would show up
    // here.
    sleepMs(30);
    EXPECT_FALSE(returned);
    s.notify();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(s.tryWait()) << "the waiter took the one count";
}

TEST(UncheckedSemaphore, HandsOverEveryCountBetweenThreads) {
    Watchdog watchdog("semaphore hand-over", 120);
    UncheckedSemaphore s(0);
    const int perProducer = 4000 / kSlowFactor;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            // Three producers and three consumers take the same number of counts, and half the
            // consumer takes are tryWait polling loops.
            for (int k = 0; k < perProducer; ++k) s.notify();
        });
    }
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < perProducer; ++k) {
                if (k % 2) {
                    s.wait();
                } else {
                    while (!s.tryWait()) std::this_thread::yield();
                }
                ++taken;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, 3 * perProducer);
    // Every count was taken and none was created, so the semaphore ends at zero.
    EXPECT_FALSE(s.tryWait());
}

// The caller of timedWait holds the mutex again when it returns: another
// thread cannot take it.
static bool heldByAnother(UncheckedMutex& m) {
    // The check runs on a new thread because the recursive mutex would always let the holding
    // thread lock it again.
    bool got = false;
    std::thread t([&] {
        got = m.tryLock();
        if (got) m.unlock();
    });
    t.join();
    return !got;
}

TEST(UncheckedCondition, TimedWaitWithoutNotifierTimesOutHoldingTheMutex) {
    UncheckedMutex m;
    UncheckedCondition c;
    m.lock();
    // A time of zero returns false at once, and the mutex is held again afterwards.
    EXPECT_FALSE(c.timedWait(m, 0));
    EXPECT_TRUE(heldByAnother(m));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.timedWait(m, 30));
    // The wait must last close to the full 30 ms, with 5 ms of slack for the clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(heldByAnother(m));
    m.unlock();
}

TEST(UncheckedCondition, NotifyWithoutWaiterIsNotRemembered) {
    UncheckedMutex m;
    UncheckedCondition c;
    c.notifyOne();
    c.notifyAll();
    ScopedLock hold(m);
    // The two earlier notifies had no waiter, so this wait gets nothing and times out after 20 ms.
    EXPECT_FALSE(c.timedWait(m, 20));
}

// Waiters that announce themselves under the mutex and then wait: once the
// test holds the mutex and sees them all announced, every one of them is
// inside the wait (the wait released the mutex).
struct WaiterGroup {
    UncheckedMutex m;
    UncheckedCondition c;
    // waiting is changed only under m. woken and timedOut are atomic because the test also reads
    // them without the lock.
    int waiting = 0;
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;

    // The tests pass -1 for a waiter that must stay until notified, and a positive time for one
    // that should time out.
    void addWaiter(int32_t milliseconds) {
        threads.emplace_back([this, milliseconds] {
            ScopedLock hold(m);
            ++waiting;
            // timedWait returns true for a wake-up and false for a time-out. Either way the waiter
            // holds m again before it decrements waiting.
            if (c.timedWait(m, milliseconds)) {
                ++woken;
            } else {
                ++timedOut;
            }
            --waiting;
        });
    }
    bool allWaiting(int n) {
        return eventually([&] {
            ScopedLock hold(m);
            // A waiter announces itself under m before it waits, so if all have announced and none
            // has returned, the mutex being free here means each is inside the wait.
            return waiting == n && woken + timedOut == 0;
        });
    }
    void joinAll() {
        for (auto& t : threads) t.join();
        threads.clear();
    }
};

TEST(UncheckedCondition, NotifyAllWakesEveryWaiterAndOnlyThem) {
    Watchdog watchdog("notifyAll", 60);
    WaiterGroup g;
    for (int i = 0; i < 3; ++i) g.addWaiter(-1);
    ASSERT_TRUE(g.allWaiting(3));
    g.c.notifyAll();
    ASSERT_TRUE(eventually([&] { return g.woken == 3; }));
    g.joinAll();
    // A waiter arriving after the call waits for the next notification.
    g.addWaiter(50);
    g.joinAll();
    // The three earlier waiters were woken, and the late one with a 50 ms limit timed out, so
    // notifyAll was not stored.
    EXPECT_EQ(g.woken, 3);
    EXPECT_EQ(g.timedOut, 1);
}

TEST(UncheckedCondition, NotifyOneWakesOneWaiter) {
    Watchdog watchdog("notifyOne", 60);
    WaiterGroup g;
    for (int i = 0; i < 3; ++i) g.addWaiter(-1);
    ASSERT_TRUE(g.allWaiting(3));
    for (int expected = 1; expected <= 3; ++expected) {
        g.c.notifyOne();
        ASSERT_TRUE(eventually([&] { return g.woken == expected; }));
        // The 10 ms pause gives any extra wake-up a chance to show before the count is checked.
        sleepMs(10);
        EXPECT_EQ(g.woken, expected) << "one notifyOne woke more than one waiter";
    }
    g.joinAll();
}

// A waiter that times out just as a wake-up is handed out, while another
// waiter is still blocked, must leave the condition working: the blocked
// waiter is woken by this or a later notify, later waits time out when
// nobody notifies, and notifies still reach later waiters.
TEST(UncheckedCondition, TimeOutRacingANotifyLeavesItWorking) {
    Watchdog watchdog("condition time-out race", 240);
    UncheckedMutex m;
    UncheckedCondition c;
    const int rounds = 200 / kSlowFactor;
    int timeOutsWon = 0;
    for (int round = 0; round < rounds; ++round) {
        int waiting = 0;
        bool release = false;
        std::atomic<bool> aWoken{false};
        std::thread a([&] {
            ScopedLock hold(m);
            ++waiting;
            // A waits for 2 ms, while B below waits without a limit until release is set.
            aWoken = c.timedWait(m, 2);
        });
        std::thread b([&] {
            ScopedLock hold(m);
            ++waiting;
            while (!release) c.wait(m);
        });
        ASSERT_TRUE(eventually([&] {
            ScopedLock hold(m);
            return waiting == 2;
        }));
        // Land the notify around A's time-out: a little before, at, or after.
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 7)));
        c.notifyOne();
        a.join();
        // If A timed out, the notify may have woken B instead. B loops because release is still
        // false.
        if (!aWoken) ++timeOutsWon;
        {
            ScopedLock hold(m);
            // release is set under m so that B sees it on its next check, and notifyAll then ends
            // B.
            release = true;
        }
        c.notifyAll();
        b.join();
    }
    // Later waits still time out without a notification...
    {
        ScopedLock hold(m);
        // After all the races, a wait with no notifier still times out.
        EXPECT_FALSE(c.timedWait(m, 20));
    }
    // ...and notifies still reach a waiter.
    WaiterGroup g;
    g.addWaiter(-1);
    ASSERT_TRUE(g.allWaiting(1));
    g.c.notifyOne();
    g.joinAll();
    EXPECT_EQ(g.woken, 1);
    // The count of races that time-outs won is only printed, since it depends on timing.
    std::printf("time-outs that won the race: %d of %d\n", timeOutsWon, rounds);
}

// The pattern every user of the condition follows (queue with predicate),
// under contention: nothing is lost, nobody sleeps for ever.
TEST(UncheckedCondition, ProducersAndConsumersLoseNothing) {
    Watchdog watchdog("condition producer/consumer", 240);
    UncheckedMutex m;
    UncheckedCondition notEmpty;
    long available = 0;
    long consumed = 0;
    const int perThread = 20000 / kSlowFactor;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < perThread; ++k) {
                {
                    ScopedLock hold(m);
                    // The count goes up under the mutex, and the notify is sent after the mutex is
                    // released. Every third notify is notifyAll.
                    ++available;
                }
                if (k % 3 == 0) {
                    notEmpty.notifyAll();
                } else {
                    notEmpty.notifyOne();
                }
            }
        });
        threads.emplace_back([&, i] {
            for (int k = 0; k < perThread; ++k) {
                ScopedLock hold(m);
                // The predicate is checked again after each return, so a wake-up whose item
                // another consumer already took simply waits again.
                while (available == 0) {
                    if (i == 0) {
                        // Consumer 0 polls in 1 ms timed waits while the other two block, so both
                        // kinds of wait share the same notifications.
                        notEmpty.timedWait(m, 1);
                    } else {
                        notEmpty.wait(m);
                    }
                }
                --available;
                ++consumed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(consumed, 3L * perThread);
    // Every produced item was consumed exactly once and none remains.
    EXPECT_EQ(available, 0);
}
