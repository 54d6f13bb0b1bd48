// LockedQueue push then pop on one thread (the cost each host-to-audio
// message pays), and the audio thread's poll of an empty queue.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "vexil/core/lockedqueue.h"
#include "vexil/core/ringbuf.h"

using namespace vexil::core;

namespace {
// The size of a reset or MIDI message.
struct Message {
    int32_t kind;
    float sampleRate;
    int32_t maxFrames;
    int32_t channels[4];
    uint8_t midi[8];
};
}  // namespace

static void BM_LockedQueue_PushPop(benchmark::State& state) {
    LockedQueue<Message> queue(256);
    Message in{}, out{};
    for (auto _ : state) {
        queue.pushBack(in);
        queue.tryPopFront(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LockedQueue_PushPop);

static void BM_LockedQueue_TryPopEmpty(benchmark::State& state) {
    LockedQueue<Message> queue(256);
    Message out{};
    for (auto _ : state) benchmark::DoNotOptimize(queue.tryPopFront(out));
}
BENCHMARK(BM_LockedQueue_TryPopEmpty);

static void BM_RingBufferNoGC_PushPop(benchmark::State& state) {
    RingBufferNoGC<Message> ring(256);
    Message in{};
    for (auto _ : state) {
        ring.pushBack(in);
        benchmark::DoNotOptimize(ring.popFront());
    }
}
BENCHMARK(BM_RingBufferNoGC_PushPop);
