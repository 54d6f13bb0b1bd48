// The overhead of one ThreadPool job of 143 tiny tasks (the editor's tile
// count order of magnitude), on 2 workers and on one worker per processor;
// the same work done serially on the caller as the reference.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "vexil/core/thread.h"

using namespace vexil::core;

namespace {
constexpr int32_t kTasks = 143;

// A few nanoseconds of work per task, kept apart per cache line.
struct alignas(64) Slot {
    uint32_t value;
};
Slot slots[kTasks];

void tinyTask(int32_t index) { slots[index].value = slots[index].value * 1664525u + 1013904223u; }
}  // namespace

static void BM_ThreadPool_RunTasks143(benchmark::State& state) {
    ThreadPool pool(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) pool.runTasks(kTasks, [](int32_t i) { tinyTask(i); });
    state.counters["workers"] = pool.threadCount();
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_ThreadPool_RunTasks143)->Arg(2)->Arg(0)->UseRealTime();

static void BM_Serial143(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t i = 0; i < kTasks; ++i) tinyTask(i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_Serial143);
