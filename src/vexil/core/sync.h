#pragma once
// The system's locking primitives, reporting no errors to their callers: a
// failure of the operating system stops the process.
//
// UncheckedMutex is recursive: the holder may lock it again (tryLock succeeds
// for it too) and it is released after as many unlocks as locks. Mutexes are
// neither copyable nor movable (the operating-system objects cannot be
// copied); construct them in place.

#include <cstddef>

namespace vexil::core {

class UncheckedMutex {
public:
    UncheckedMutex();
    ~UncheckedMutex();
    UncheckedMutex(const UncheckedMutex&) = delete;
    UncheckedMutex& operator=(const UncheckedMutex&) = delete;

    // Waits while another thread holds the lock.
    void lock();
    void unlock();
    // True when the lock was taken; false at once when another thread holds it.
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

}  // namespace vexil::core
