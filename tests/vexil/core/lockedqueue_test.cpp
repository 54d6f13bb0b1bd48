#include "vexil/core/lockedqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "concurrency_helpers.h"

using namespace vexil::core;
using namespace vexil::core::testing;

namespace {
// A message of the size the audio thread receives.
struct Message {
    uint32_t producer;
    uint32_t sequence;
    double payload[4];
};
}  // namespace

TEST(LockedQueue, TryPopOnEmptyReturnsFalseAndTheInitialValue) {
    LockedQueue<Message> queue(4);
    Message out{7, 7, {1, 2, 3, 4}};
    EXPECT_FALSE(queue.tryPopFront(out));
    EXPECT_EQ(out.producer, 0u);
    EXPECT_EQ(out.sequence, 0u);
    EXPECT_EQ(out.payload[3], 0.0);
}

TEST(LockedQueue, KeepsOrderWithOneThread) {
    LockedQueue<int> queue(3);
    int out = 0;
    for (int round = 0; round < 5; ++round) {  // wraps the ring
        queue.pushBack(round * 10 + 1);
        queue.pushBack(round * 10 + 2);
        ASSERT_TRUE(queue.tryPopFront(out));
        EXPECT_EQ(out, round * 10 + 1);
        ASSERT_TRUE(queue.tryPopFront(out));
        EXPECT_EQ(out, round * 10 + 2);
    }
    EXPECT_FALSE(queue.tryPopFront(out));
}

TEST(LockedQueue, The257thPushWaitsForAPop) {
    Watchdog watchdog("257th push", 60);
    LockedQueue<int> queue(256);
    for (int i = 0; i < 256; ++i) queue.pushBack(i);
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        queue.pushBack(256);
        pushed = true;
    });
    sleepMs(50);
    EXPECT_FALSE(pushed) << "pushed into a full queue";
    int out = -1;
    std::thread reader([&] { ASSERT_TRUE(queue.tryPopFront(out)); });
    reader.join();
    EXPECT_EQ(out, 0);
    pusher.join();
    EXPECT_TRUE(pushed);
    for (int i = 1; i <= 256; ++i) {
        ASSERT_TRUE(queue.tryPopFront(out));
        ASSERT_EQ(out, i);
    }
    EXPECT_FALSE(queue.tryPopFront(out));
}

// Several pushers on a small queue (so they wait for room) and one reader
// that never waits: every message arrives once, each pusher's in its order.
TEST(LockedQueue, SeveralProducersKeepTheirOrder) {
    Watchdog watchdog("producers", 120);
    const uint32_t producers = 4;
    const uint32_t perProducer = 5000 / kSlowFactor;
    LockedQueue<Message> queue(8);
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < producers; ++p) {
        threads.emplace_back([&queue, p, perProducer] {
            for (uint32_t s = 0; s < perProducer; ++s) queue.pushBack(Message{p, s, {double(s), 0, 0, 0}});
        });
    }
    std::vector<uint32_t> next(producers, 0);
    uint32_t received = 0, outOfOrder = 0;
    Message m;
    while (received < producers * perProducer) {
        if (!queue.tryPopFront(m)) {
            std::this_thread::yield();
            continue;
        }
        ++received;
        if (m.producer >= producers || m.sequence != next[m.producer] || m.payload[0] != m.sequence) {
            ++outOfOrder;
        } else {
            ++next[m.producer];
        }
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_FALSE(queue.tryPopFront(m));
}

// Destruction drops whatever is still queued without a reader and without
// waiting: a full queue, one whose elements wrap around the ring's end, one
// holding a single element, an empty one. Elements are plain bytes (the ring
// copies them as such), so nothing of theirs is destroyed; what can go wrong
// is a destructor that waits for a reader or for room (the watchdog turns
// that into a failure) or that leaks the ring (AddressSanitizer).
TEST(LockedQueue, DestroyingAFullQueueDropsItsElements) {
    Watchdog watchdog("queue destruction", 60);
    const struct Case {
        size_t capacity;
        uint32_t popped;  // taken first, so that the rest wraps the ring
        uint32_t queued;  // left in the queue when it is destroyed
    } cases[] = {{16, 0, 16}, {16, 5, 16}, {16, 11, 7}, {1, 0, 1}, {256, 0, 256}, {8, 3, 0}};
    for (const Case& c : cases) {
        auto* queue = new LockedQueue<Message>(c.capacity);
        Message out;
        uint32_t sequence = 0;
        for (uint32_t i = 0; i < c.popped; ++i) {
            queue->pushBack(Message{0, sequence++, {}});
            ASSERT_TRUE(queue->tryPopFront(out));
        }
        for (uint32_t i = 0; i < c.queued; ++i) queue->pushBack(Message{0, sequence++, {}});
        delete queue;
    }
}
