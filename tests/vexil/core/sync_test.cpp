#include "vexil/core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vexil::core;

TEST(UncheckedMutex, IsRecursiveForItsHolder) {
    UncheckedMutex m;
    m.lock();
    m.lock();
    EXPECT_TRUE(m.tryLock());
    std::atomic<int> otherGot{-1};
    std::thread t([&] { otherGot = m.tryLock() ? 1 : 0; });
    t.join();
    EXPECT_EQ(otherGot, 0);
    m.unlock();
    m.unlock();
    std::thread t2([&] { otherGot = m.tryLock() ? 1 : 0; });
    t2.join();
    EXPECT_EQ(otherGot, 0) << "still held once";
    m.unlock();
    std::thread t3([&] {
        otherGot = m.tryLock() ? 1 : 0;
        if (otherGot) m.unlock();
    });
    t3.join();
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
    EXPECT_EQ(counter, 60000);
}
