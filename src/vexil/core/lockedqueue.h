#pragma once
// LockedQueue: a bounded first-in first-out queue between threads, built on
// RingBufferNoGC. The pusher waits while the queue is full; the reader can
// try to pop without ever waiting, which lets the audio thread drain it.
//
// Invariant between operations: the reader semaphore counts the queued
// elements and the writer semaphore the free places. A pusher takes a free
// place before it locks the ring, so the ring is never full when pushed to
// and its overwrite never happens here. The lock is held only for one element
// copy, never while waiting on a semaphore.
//
// A thread must not push into a full queue whose only reader is itself: it
// would wait for ever. Elements are plain values copied as bytes.

#include <cstddef>
#include <cstdint>

#include "vexil/core/fatal.h"
#include "vexil/core/ringbuf.h"
#include "vexil/core/sync.h"

namespace vexil::core {

template <class T>
class LockedQueue {
public:
    // `capacity` is at least 1 (a queue of 0 places would block every push
    // for ever) and at most 0x7FFFFFFF (the semaphores' maximum); anything
    // else stops the process.
    explicit LockedQueue(size_t capacity)
        : ring_(checkedCapacity(capacity)), writerSemaphore_(static_cast<int32_t>(capacity)) {
        initialized_ = true;
    }

    // Drops the elements still queued without delivering them.
    ~LockedQueue() {
        if (!initialized_) return;
        while (readerSemaphore_.tryWait()) {
            {
                ScopedLock hold(lock_);
                (void)ring_.popBack();
            }
            writerSemaphore_.notify();
        }
        initialized_ = false;
    }

    LockedQueue(const LockedQueue&) = delete;
    LockedQueue& operator=(const LockedQueue&) = delete;

    // Any thread. Waits while the queue is full, then appends. Elements leave
    // in the order in which their pushers took the lock.
    void pushBack(const T& element) {
        writerSemaphore_.wait();
        {
            ScopedLock hold(lock_);
            ring_.pushBack(element);
        }
        readerSemaphore_.notify();
    }

    // Any thread, audio thread included: never waits for an element (only
    // the short hold of the lock can meet a pusher's). Sets `out` to T{}
    // first; returns false at once when the queue is empty, else moves the
    // oldest element into `out` and returns true.
    bool tryPopFront(T& out) {
        out = T{};
        if (!readerSemaphore_.tryWait()) return false;
        {
            ScopedLock hold(lock_);
            out = ring_.popFront();
        }
        writerSemaphore_.notify();
        return true;
    }

private:
    static size_t checkedCapacity(size_t capacity) {
        if (capacity == 0 || capacity > 0x7FFFFFFF) stopProcess("LockedQueue capacity out of range");
        return capacity;
    }

    RingBufferNoGC<T> ring_;
    UncheckedMutex lock_;
    UncheckedSemaphore readerSemaphore_{0};
    UncheckedSemaphore writerSemaphore_;
    bool initialized_ = false;
};

}  // namespace vexil::core
