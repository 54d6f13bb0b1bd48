// Uncontended lock/unlock of the system's mutex, next to the standard
// library's mutexes as a reference; semaphore and float-guard costs.

#include <benchmark/benchmark.h>

#include <mutex>

#include "vexil/core/fpcontrol.h"
#include "vexil/core/sync.h"

using namespace vexil::core;

// Only this thread ever touches m, so each iteration measures the uncontended lock and unlock path
// and nothing else.
static void BM_UncheckedMutex_LockUnlock(benchmark::State& state) {
    UncheckedMutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_UncheckedMutex_LockUnlock);

// The unlock runs only when tryLock reports success, which keeps the lock balanced; with a single
// thread the loop measures the try path plus its release.
static void BM_UncheckedMutex_TryLockUnlock(benchmark::State& state) {
    UncheckedMutex m;
    for (auto _ : state) {
        if (m.tryLock()) m.unlock();
    }
}
BENCHMARK(BM_UncheckedMutex_TryLockUnlock);

// The standard library's mutexes, taken and released the same way, give the reference rows for the
// two loops above.
static void BM_StdRecursiveMutex_LockUnlock(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_StdRecursiveMutex_LockUnlock);

static void BM_StdMutex_LockUnlock(benchmark::State& state) {
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_StdMutex_LockUnlock);

// One notify paired with one tryWait brings the count back to its starting 0 every iteration, so
// the count never builds up and tryWait does not wait.
static void BM_UncheckedSemaphore_NotifyTryWait(benchmark::State& state) {
    UncheckedSemaphore s(0);
    for (auto _ : state) {
        s.notify();
        benchmark::DoNotOptimize(s.tryWait());
    }
}
BENCHMARK(BM_UncheckedSemaphore_NotifyTryWait);

// The guard is constructed and destroyed inside each iteration, so the time covers both entering
// and leaving the float mode.
static void BM_FloatModeGuard_EnterLeave(benchmark::State& state) {
    for (auto _ : state) {
        FloatModeGuard guard;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloatModeGuard_EnterLeave);
