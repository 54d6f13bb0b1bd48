#pragma once
// The system's locking primitives, reporting no errors to their callers: a
// failure of the operating system (creating a semaphore or condition, a wait,
// a notify) stops the process.
//
// UncheckedMutex is recursive: the holder may lock it again (tryLock succeeds
// for it too) and it is released after as many unlocks as locks.
// UncheckedSemaphore is a counting semaphore (maximum 0x7FFFFFFF).
// UncheckedCondition is a condition variable used with one UncheckedMutex,
// held exactly once by the waiter.
//
// None of them is copyable or movable (the operating-system objects cannot be
// copied): construct them in place, where they will stay.

#include <cstddef>
#include <cstdint>

namespace vexil::core {

class UncheckedMutex {
public:
    // A critical section with spin count 40 on Windows, a recursive pthread
    // mutex elsewhere.
    UncheckedMutex();
    ~UncheckedMutex();
    UncheckedMutex(const UncheckedMutex&) = delete;
    UncheckedMutex& operator=(const UncheckedMutex&) = delete;

    // Waits while another thread holds the lock.
    void lock();
    void unlock();
    // True when the lock was taken; false at once when another thread holds it.
    // Never sleeps: safe on the audio thread.
    bool tryLock();

    // Opaque native lock: a CRITICAL_SECTION on Windows, a recursive
    // pthread mutex elsewhere.
    void* native() { return storage_; }

private:
    alignas(16) unsigned char storage_[64];
    bool initialized_ = false;
};

// Holds a mutex for the lifetime of a scope.
class ScopedLock {
public:
    explicit ScopedLock(UncheckedMutex& m) : m_(m) { m_.lock(); }
    ~ScopedLock() { m_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    UncheckedMutex& m_;
};

class UncheckedSemaphore {
public:
    // A semaphore holding `initialCount`; a failure to create it stops the
    // process.
    explicit UncheckedSemaphore(int32_t initialCount);
    ~UncheckedSemaphore();
    UncheckedSemaphore(const UncheckedSemaphore&) = delete;
    UncheckedSemaphore& operator=(const UncheckedSemaphore&) = delete;

    // Waits without time limit until the count is positive and takes one.
    // Signals delivered to the thread do not end the wait.
    void wait();
    // Adds one to the count.
    void notify();
    // Takes one without waiting and returns true when the count is positive;
    // false when it is 0. Never sleeps: safe on the audio thread.
    bool tryWait();

private:
    alignas(16) unsigned char storage_[32];
    bool initialized_ = false;
};

// Built on the platform's native condition variable (Windows
// CONDITION_VARIABLE on the mutex's critical section, pthread condition on a
// monotonic clock elsewhere), which gets time-outs racing with wake-ups right.
//
// The waiter holds the mutex exactly once around wait/timedWait, and re-tests
// its predicate after every return, as with any condition variable. Notifying
// needs no mutex.
class UncheckedCondition {
public:
    UncheckedCondition();
    ~UncheckedCondition();
    UncheckedCondition(const UncheckedCondition&) = delete;
    UncheckedCondition& operator=(const UncheckedCondition&) = delete;

    void wait(UncheckedMutex& mutex) { timedWait(mutex, -1); }
    // Releases `mutex`, sleeps until woken or `milliseconds` have passed
    // (negative: no limit), takes `mutex` again. True when woken, false on
    // time-out.
    bool timedWait(UncheckedMutex& mutex, int32_t milliseconds);
    // Wakes one waiter, if any. A notify with no waiter is not remembered.
    void notifyOne();
    // Wakes every thread waiting at the time of the call.
    void notifyAll();

private:
    alignas(16) unsigned char storage_[64];
    bool initialized_ = false;
};

}  // namespace vexil::core
