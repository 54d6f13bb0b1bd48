/*
 * Implements the locking primitives on POSIX with a recursive pthread mutex, an unnamed sem_t and
 * a pthread condition on CLOCK_MONOTONIC. Each is built in place in its class's byte storage and
 * reached through a small cast helper. Constructors stop the process when creation fails and set
 * initialized_, which the destructors test before destroying. A condition waits on the pthread
 * mutex inside an UncheckedMutex, so both come from this same implementation.
 */
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <climits>

#include "vexil/core/fatal.h"
#include "vexil/core/sync.h"

namespace vexil::core {

namespace {
pthread_mutex_t* mutexOf(UncheckedMutex& m) { return static_cast<pthread_mutex_t*>(m.native()); }
}  // namespace

// The native objects live in the classes' fixed byte arrays; these checks fail the build when a
// platform's types would not fit.
static_assert(sizeof(pthread_mutex_t) <= 64, "UncheckedMutex storage too small");
static_assert(sizeof(sem_t) <= 32 && alignof(sem_t) <= 16, "UncheckedSemaphore storage too small");
static_assert(sizeof(pthread_cond_t) <= 64 && alignof(pthread_cond_t) <= 16,
              "UncheckedCondition storage too small");

// ---------------------------------------------------------------------------
// Mutex

UncheckedMutex::UncheckedMutex() {
    pthread_mutexattr_t attr;
    // The recursive type lets the holder lock again, as sync.h promises; an ordinary mutex would
    // deadlock there. The chain stops at the first call that fails.
    if (pthread_mutexattr_init(&attr) != 0 ||
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0 ||
        pthread_mutex_init(mutexOf(*this), &attr) != 0) {
        stopProcess("cannot create a mutex");
    }
    // The attribute is read only by pthread_mutex_init, so it can go as soon as the mutex exists.
    pthread_mutexattr_destroy(&attr);
    initialized_ = true;
}

UncheckedMutex::~UncheckedMutex() {
    if (initialized_) {
        pthread_mutex_destroy(mutexOf(*this));
        initialized_ = false;
    }
}

void UncheckedMutex::lock() {
    if (pthread_mutex_lock(mutexOf(*this)) != 0) stopProcess("cannot lock a mutex");
}

void UncheckedMutex::unlock() { pthread_mutex_unlock(mutexOf(*this)); }

// Fails with EBUSY while another thread holds the mutex; for the holder it succeeds and adds one
// to the recursion count, which needs one more unlock.
bool UncheckedMutex::tryLock() { return pthread_mutex_trylock(mutexOf(*this)) == 0; }

// ---------------------------------------------------------------------------
// Semaphore (unnamed POSIX semaphore; SEM_VALUE_MAX is INT_MAX on Linux)

namespace {
sem_t* semOf(unsigned char* storage) { return reinterpret_cast<sem_t*>(storage); }
}  // namespace

UncheckedSemaphore::UncheckedSemaphore(int32_t initialCount) {
    // A negative count is refused before the cast, which would turn -1 into a huge unsigned count.
    // The 0 keeps the semaphore private to this process's threads.
    if (initialCount < 0 || sem_init(semOf(storage_), 0, static_cast<unsigned>(initialCount)) != 0) {
        stopProcess("cannot create a semaphore");
    }
    initialized_ = true;
}

UncheckedSemaphore::~UncheckedSemaphore() {
    if (initialized_) {
        sem_destroy(semOf(storage_));
        initialized_ = false;
    }
}

void UncheckedSemaphore::wait() {
    // A signal handler run on this thread ends sem_wait with EINTR although
    // no count was taken: wait again, or the caller would go on without it
    // (a queue push would then overwrite an unread message).
    while (sem_wait(semOf(storage_)) != 0) {
        if (errno != EINTR) stopProcess("semaphore wait failed");
    }
}

void UncheckedSemaphore::notify() {
    if (sem_post(semOf(storage_)) != 0) stopProcess("semaphore notify failed");
}

bool UncheckedSemaphore::tryWait() {
    for (;;) {
        if (sem_trywait(semOf(storage_)) == 0) return true;
        // EAGAIN means the count was 0; EINTR took no count, so the attempt is repeated.
        if (errno == EAGAIN) return false;
        if (errno != EINTR) stopProcess("semaphore tryWait failed");
    }
}

// ---------------------------------------------------------------------------
// Condition (time-outs measured on the monotonic clock, so that setting the
// wall clock neither stretches nor cuts a wait)

namespace {
pthread_cond_t* condOf(unsigned char* storage) { return reinterpret_cast<pthread_cond_t*>(storage); }
}  // namespace

UncheckedCondition::UncheckedCondition() {
    pthread_condattr_t attr;
    // The condition's clock must match the clock_gettime call in timedWait, because
    // pthread_cond_timedwait reads its deadline on that clock.
    if (pthread_condattr_init(&attr) != 0 || pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) != 0 ||
        pthread_cond_init(condOf(storage_), &attr) != 0) {
        stopProcess("cannot create a condition");
    }
    pthread_condattr_destroy(&attr);
    initialized_ = true;
}

UncheckedCondition::~UncheckedCondition() {
    if (initialized_) {
        pthread_cond_destroy(condOf(storage_));
        initialized_ = false;
    }
}

bool UncheckedCondition::timedWait(UncheckedMutex& mutex, int32_t milliseconds) {
    if (milliseconds < 0) {
        // A spurious wake-up also returns true here, so callers re-test their predicate.
        if (pthread_cond_wait(condOf(storage_), mutexOf(mutex)) != 0) stopProcess("condition wait failed");
        return true;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Example: 2500 ms adds 2 s and 500000000 ns; if tv_nsec was 700000000 it becomes 1200000000,
    // and the carry below turns that into 1 more second and 200000000 ns.
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The mutex is released for the wait and held again on return, on time-out as well.
    int r = pthread_cond_timedwait(condOf(storage_), mutexOf(mutex), &deadline);
    if (r == 0) return true;
    if (r == ETIMEDOUT) return false;
    stopProcess("condition wait failed");
}

// Signal and broadcast need no mutex held and do nothing when no thread waits.
void UncheckedCondition::notifyOne() { pthread_cond_signal(condOf(storage_)); }
void UncheckedCondition::notifyAll() { pthread_cond_broadcast(condOf(storage_)); }

}  // namespace vexil::core
