/*
 * Implements the locking primitives on Windows: a critical section for the mutex, a semaphore
 * handle kept in the semaphore's byte storage, and a CONDITION_VARIABLE that sleeps on the mutex's
 * critical section. Critical sections are recursive by nature, which gives UncheckedMutex its
 * relocking. Semaphore and condition waits stop the process on any result other than success or
 * time-out.
 */
#include <windows.h>

#include "vexil/core/fatal.h"
#include "vexil/core/sync.h"

namespace vexil::core {

namespace {
CRITICAL_SECTION* section(UncheckedMutex& m) { return static_cast<CRITICAL_SECTION*>(m.native()); }
}  // namespace

static_assert(sizeof(CRITICAL_SECTION) <= 64, "UncheckedMutex storage too small");
// The storage holds only the HANDLE; the kernel semaphore itself lives outside it.
static_assert(sizeof(HANDLE) <= 32, "UncheckedSemaphore storage too small");
static_assert(sizeof(CONDITION_VARIABLE) <= 64, "UncheckedCondition storage too small");

// ---------------------------------------------------------------------------
// Mutex

UncheckedMutex::UncheckedMutex() {
    // On a multiprocessor a contended enter spins up to 40 times before blocking in the kernel,
    // which covers short holds.
    InitializeCriticalSectionAndSpinCount(section(*this), 40);
    initialized_ = true;
}

UncheckedMutex::~UncheckedMutex() {
    if (initialized_) {
        DeleteCriticalSection(section(*this));
        initialized_ = false;
    }
}

void UncheckedMutex::lock() { EnterCriticalSection(section(*this)); }
void UncheckedMutex::unlock() { LeaveCriticalSection(section(*this)); }
// Also succeeds for the owning thread, adding a recursion level, so each success needs its own
// unlock.
bool UncheckedMutex::tryLock() { return TryEnterCriticalSection(section(*this)) != 0; }

// ---------------------------------------------------------------------------
// Semaphore

namespace {
HANDLE& semaphoreHandle(unsigned char* storage) { return *reinterpret_cast<HANDLE*>(storage); }
}  // namespace

UncheckedSemaphore::UncheckedSemaphore(int32_t initialCount) {
    // A negative initialCount makes creation fail and stops the process; a notify past 0x7FFFFFFF
    // makes ReleaseSemaphore fail, which stops it too.
    HANDLE h = CreateSemaphoreA(nullptr, initialCount, 0x7FFFFFFF, nullptr);
    if (!h) stopProcess("cannot create a semaphore");
    semaphoreHandle(storage_) = h;
    initialized_ = true;
}

UncheckedSemaphore::~UncheckedSemaphore() {
    if (initialized_) {
        CloseHandle(semaphoreHandle(storage_));
        initialized_ = false;
    }
}

void UncheckedSemaphore::wait() {
    // A wait without limit on a valid semaphore only ever succeeds; anything
    // else would let the caller run without the count it waited for.
    if (WaitForSingleObject(semaphoreHandle(storage_), INFINITE) != WAIT_OBJECT_0) {
        stopProcess("semaphore wait failed");
    }
}

void UncheckedSemaphore::notify() {
    if (!ReleaseSemaphore(semaphoreHandle(storage_), 1, nullptr)) stopProcess("semaphore notify failed");
}

bool UncheckedSemaphore::tryWait() {
    // A zero time-out only polls: WAIT_OBJECT_0 means one count was taken, WAIT_TIMEOUT that the
    // count was 0.
    DWORD r = WaitForSingleObject(semaphoreHandle(storage_), 0);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_TIMEOUT) return false;
    stopProcess("semaphore tryWait failed");
}

// ---------------------------------------------------------------------------
// Condition

namespace {
CONDITION_VARIABLE* conditionOf(unsigned char* storage) {
    return reinterpret_cast<CONDITION_VARIABLE*>(storage);
}
}  // namespace

UncheckedCondition::UncheckedCondition() {
    InitializeConditionVariable(conditionOf(storage_));
    initialized_ = true;
}

// A Windows condition variable holds no resource to release.
UncheckedCondition::~UncheckedCondition() { initialized_ = false; }

bool UncheckedCondition::timedWait(UncheckedMutex& mutex, int32_t milliseconds) {
    // Example: 250 passes as 250 and -1 becomes INFINITE; any non-negative int32_t fits a DWORD
    // and stays below INFINITE.
    DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    // The critical section is left during the sleep and entered again before returning, on
    // time-out as well.
    if (SleepConditionVariableCS(conditionOf(storage_), section(mutex), limit)) return true;
    // A time-out returns FALSE with ERROR_TIMEOUT in GetLastError; any other error stops the
    // process.
    if (GetLastError() == ERROR_TIMEOUT) return false;
    stopProcess("condition wait failed");
}

// The wake calls need no lock held and are lost when no thread sleeps.
void UncheckedCondition::notifyOne() { WakeConditionVariable(conditionOf(storage_)); }
void UncheckedCondition::notifyAll() { WakeAllConditionVariable(conditionOf(storage_)); }

}  // namespace vexil::core
